#pragma once
/// The system's picture of the cab display unit's character screen: 20 columns by 8 rows of code page 1251
/// characters, one attribute byte per character (' ' plain, '*' marked), a brightness, and the adornments: short
/// texts laid over whatever screen is shown (the " F1 " mark, the notices of the start-up and the route loader).
/// The user-interface task writes the buffers and refreshes after every step; `refresh` composes the frame with the
/// adornments over a copy of the buffers and hands it to the display driver. Any thread adds and removes
/// adornments. `_lock` ("Adornments") guards the buffers and the adornments, so that the start-up failure screen
/// never mixes with a frame being composed; the brightness is atomic.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "facades/drivers.h"
#include "kernel/sync/mutex.h"

namespace ui {

constexpr int kColumns = 20;
constexpr int kRows = 8;
constexpr int kCells = kColumns * kRows;
constexpr char kPlainAttribute = ' ';
constexpr char kMarkedAttribute = '*';

/// A text laid over the display at a column and row. With a language string id whose text exists, that text is
/// shown in place of the literal.
class CAdornment {
public:
    CAdornment(int column, int row, std::string_view text, bool marked, std::uint32_t langId = 0);
    virtual ~CAdornment() = default;

    virtual std::string getText() const;
    int column() const { return _column; }
    int row() const { return _row; }
    bool isMarked() const { return _marked; }

private:
    int _column;
    int _row;
    bool _marked;
    std::string _text;
    std::uint32_t _langId;
};

class CDisplay {
public:
    static constexpr int columns() { return kColumns; }
    static constexpr int rows() { return kRows; }

    /// The one display, built on first use.
    static CDisplay& instance();

    /// Text and attributes all ' ', then the text up to its first NUL byte (at most 160 characters) from cell 0.
    void setText(std::string_view text);
    /// Copies 160 characters and 160 attributes.
    void setBuffers(const std::array<char, kCells>& text, const std::array<char, kCells>& attributes);
    /// Stores the brightness (a fraction 0 ... 1) and sends it to the unit.
    void setIntensity(double fraction);
    double getIntensity() const { return _brightness.load(std::memory_order_relaxed); }
    /// Blanks the buffers and refreshes.
    void clear();
    /// Composes the frame and hands it to the display driver.
    void refresh();
    /// The frame `refresh` sends: the buffers with the adornments laid over them in list order, each half cut at its
    /// first NUL byte and filled with blanks. Throws "CDisplay::_displayAdornments: 124525" for an adornment
    /// outside rows 0 ... 7.
    driver::CabScreen compose() const;

    /// Takes the adornment over. @return its handle, never 0
    int addAdornment(std::unique_ptr<CAdornment> adornment);
    /// Removes and deletes an adornment; an unknown handle does nothing.
    void removeAdornment(int handle);
    void clearAdornments();

private:
    struct Entry {
        int handle;
        std::unique_ptr<CAdornment> adornment;
    };

    mutable os::CMutex _lock{"Adornments"};
    std::vector<Entry> _adornments;
    int _lastHandle = 0;
    std::array<char, kCells> _text{};
    std::array<char, kCells> _attributes{};
    std::atomic<double> _brightness{1.0};

    CDisplay();
};

/// A brightness as the unit takes it: 0 ... 1, anything else (NaN included) brought to the nearer end.
double clampBrightness(double fraction);

}  // namespace ui
