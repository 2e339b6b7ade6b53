#pragma once
/// The value dialogs. `CUIMultyValueDialog` paints a template whose fields are typed values (values.h); the driver
/// moves between the fields with the cursor keys and edits the selected one, which shows marked. A derived dialog
/// creates its fields in `open` and stores them in `accept`; an invalid field blocks both accept and leaving the
/// field. `CUISetValueDlg` sets one number shown as a bar. Used by the user-interface task only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/painter.h"
#include "ui/core/values.h"

namespace ui {

/// The painter of a dialog: its template's fields are the dialog's values.
class CUIPaintWithMask : public CUIPaintWM {
public:
    using CUIPaintWM::CUIPaintWM;
};

class CUIMultyValueDialog : public CUIList, public CUIPaintWithMask {
public:
    CUIMultyValueDialog(std::string_view title, std::uint16_t id, std::string_view maskText,
                        std::uint8_t mask = kDriverMode);
    ~CUIMultyValueDialog() override;

    bool MsgKey(UserInterface& ui, Key key) override;
    void paint() override;

    std::string getText() override { return _maskText; }
    /// The value's text; throws "EInvalidIdInMask" for a field that the dialog does not have.
    std::string getFieldText(int id) override;
    int getFieldWidth(int id) override;

    /// Replaces the value of the same id in place, else appends it; the first value becomes the selected one.
    void setValue(std::unique_ptr<CUIValue> value);
    void clearValues();
    /// The value of an id, or null.
    CUIValue* findValue(std::uint16_t id) const;
    /// Clears a masked value; throws for an id without a value or a value that is not masked.
    virtual void resetMaskedValue(std::uint16_t id);

    int getIntValue(std::uint16_t id) const;
    double getFloatValue(std::uint16_t id) const;
    bool getBoolValue(std::uint16_t id) const;
    /// The digits typed into a masked value.
    std::string getStringValue(std::uint16_t id) const;

    std::uint16_t selectedId() const { return _selected; }
    /// Selects the value of an id (nothing for an id without a value) and scrolls its line into the window.
    void selectValue(std::uint16_t id);
    const std::vector<std::unique_ptr<CUIValue>>& values() const { return _values; }

protected:
    void setMaskText(std::string_view text) { _maskText = text; }

private:
    bool _allValid() const;
    /// Selects the value after (+1) or before (-1) the selected one, round, and scrolls its line into the window.
    void _step(int direction);
    void _showLine(int line);

    std::string _maskText;
    std::vector<std::unique_ptr<CUIValue>> _values;
    std::uint16_t _selected = 0;
};

/// The popup of a refused value.
void showInvalidValuePopup(UserInterface& ui);

/// A dialog for one number, shown as a bar of 16 cells and in figures. Up and down step it (by 5 in percent, else
/// by a twentieth of the range), a digit sets 10 x the digit (0 gives 100); the callback hears every change and, on
/// enter and back, the final value.
class CUISetValueDlg : public CUIList {
public:
    enum class Display : int {
        Integer = 0,  ///< "%d"
        Float = 1,    ///< "%3.2f"
        Percent = 2,  ///< "%d%%", 0 ... 100
    };
    using Callback = std::function<void(double value, bool final)>;
    using CommentProvider = std::function<std::string()>;

    /// @param value  raised to the minimum when below it
    CUISetValueDlg(std::string_view title, std::uint32_t titleId, double min, double max, double value, Display display,
                   Callback callback = nullptr, CommentProvider comment = nullptr);

    bool MsgKey(UserInterface& ui, Key key) override;
    void paint() override;
    std::string getTitle() override;

    double value() const { return _value; }
    void setValue(double value) { _value = value; }
    void setLabel(std::string_view label) { _label = label; }

private:
    void _changed(bool final);

    std::uint32_t _titleId;
    double _min;
    double _max;
    double _value;
    Display _display;
    Callback _callback;
    CommentProvider _comment;
    std::string _label;
};

}  // namespace ui
