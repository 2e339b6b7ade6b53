#pragma once
/// The popups: a caption and a text painted over the current screen by the user-interface task, with the seconds
/// since they appeared. A popup's life counts paints; after that many it is over and the user interface drops it.
/// One of the system's own notices that outlives the usual few paints stands its life only while the train stands:
/// on a running train it hides the driving screen for no longer than the usual popups do; while the program clock
/// stands its paints count toward neither. Keys never reach a popup.
/// Created by any thread (under the "UserInterface" lock), painted by the user-interface task.
#include <cstdint>
#include <optional>
#include <string>

#include "ui/core/screen.h"

namespace ui {

class CUIMessageWindow : public CUIList {
public:
    CUIMessageWindow(std::uint16_t id, std::string_view text) : CUIList("", id, kDriverMode), _text(text) {}

protected:
    const std::string& literalText() const { return _text; }

private:
    std::string _text;
};

class CUIMessageBox : public CUIMessageWindow {
public:
    static constexpr std::uint16_t kId = 2034;

    /// @param life  paints after which it is over; below 1 it stays until replaced
    CUIMessageBox(std::string_view caption, std::string_view text, int life, bool markCaption);

    void paint() override;
    virtual std::string getText() { return literalText(); }
    virtual std::string getCaption() { return _caption; }

    /// Its life is over: the user interface drops it after copying this paint.
    bool isOver() const { return _over; }

    /// Its life counts only the paints while the train stands: the paints on a running train, `paints` of them in
    /// all, end it.
    void limitWhileRunning(int paints) { _runningLife = paints; }
    /// One of the system's long popups, whose life counts only while the train stands.
    bool isLimitedWhileRunning() const { return _runningLife >= 1; }
    /// Whether the train runs, told before each paint.
    void setTrainRuns(bool runs) { _trainRuns = runs; }

protected:
    const std::string& literalCaption() const { return _caption; }

private:
    std::string _caption;
    int _paintCount = 0;
    double _startTime;
    int _life;
    bool _markCaption;
    bool _over = false;
    int _runningLife = 0;  ///< paints on a running train; 0: no limit beyond the life
    int _runningPaints = 0;
    int _standingPaints = 0;
    bool _trainRuns = false;
    std::optional<double> _paintedAt;  ///< program s of the last paint

    /// Whether the program clock has moved since the last paint; notes this one's time.
    bool _clockMovedSinceLastPaint();
};

/// A popup whose caption and text come from the language table when their ids have texts there.
class CUILangMessageBox : public CUIMessageBox {
public:
    CUILangMessageBox(std::string_view caption, std::uint32_t captionId, std::string_view text, std::uint32_t textId,
                      int life, bool markCaption);

    std::string getText() override;
    std::string getCaption() override;

private:
    std::uint32_t _captionId;
    std::uint32_t _textId;
};

/// An entry of the message history.
struct CUIMessageRecord {
    std::string caption;
    std::string text;
    std::int32_t life = 5;
    std::uint8_t markCaption = 0;
    double time = 4294967295.0;       ///< s of the program clock
    double timeOfDay = 4294967295.0;  ///< s
    double coordinate = 0.0;          ///< m
};

}  // namespace ui
