#pragma once
/// The typed fields of the value dialogs. A field keeps the text that the driver sees and edits; its key handler
/// edits it and `isValid` checks it against the field's range. Numbers shift in from the right: the first digit
/// clears the old value, each further digit pushes the others left. Used by the user-interface task only.
#include <cstdint>
#include <string>

#include "facades/ui.h"

namespace ui {

enum class ValueType : int {
    Integer = 0,
    Float = 1,
    YesNo = 2,
    Masked = 3,  ///< digits shown as mask characters
};

class CUIValue {
public:
    CUIValue(std::uint16_t id, ValueType type, int width) : _width(width), _id(id), _type(type) {}
    virtual ~CUIValue() = default;

    virtual void key(Key key) = 0;
    virtual bool isValid() const = 0;

    std::uint16_t id() const { return _id; }
    ValueType type() const { return _type; }
    int width() const { return _width; }
    const std::string& text() const { return _text; }
    bool isEdited() const { return _edited; }

protected:
    /// The editing of the number fields.
    void numberKey(Key key);
    void setText(std::string_view text) { _text = text; }

    int _width;
    std::string _text;
    bool _edited = false;
    bool _minusArmed = false;

private:
    std::uint16_t _id;
    ValueType _type;
};

class CUIIntValue : public CUIValue {
public:
    CUIIntValue(std::uint16_t id, int value, int min, int max);
    void key(Key key) override;
    bool isValid() const override;
    int getInt() const;
    int min() const { return _min; }
    int max() const { return _max; }

private:
    int _min;
    int _max;
};

class CUIFloatValue : public CUIValue {
public:
    CUIFloatValue(std::uint16_t id, double value, double min, double max);
    void key(Key key) override;
    bool isValid() const override;
    double getFloat() const;

private:
    double _min;
    double _max;
};

/// A choice between two texts: erase (key 5) gives the off-text, any other key toggles.
class CUIBoolValue : public CUIValue {
public:
    CUIBoolValue(std::uint16_t id, bool value, std::string_view onText, std::string_view offText);
    void key(Key key) override;
    bool isValid() const override;
    bool getBool() const { return text() == _onText; }

private:
    std::string _onText;
    std::string _offText;
};

/// Digits typed in secret: each shows as the mask character over a row of fill characters.
class CUIMaskedValue : public CUIValue {
public:
    CUIMaskedValue(std::uint16_t id, char fill, int width, char mask, int min, int max);
    void key(Key key) override;
    bool isValid() const override;
    /// The digits typed.
    const std::string& typed() const { return _typed; }
    /// Forgets the digits typed.
    void reset();

private:
    void _show();

    char _fill;
    char _mask;
    int _min;
    int _max;
    std::string _typed;
};

}  // namespace ui
