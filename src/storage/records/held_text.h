#pragma once
/// A text that a record owns in an allocation of its own, so that the record holds one pointer where the text goes.
/// Never null; a copy is deep and a moved-from text is empty. Moves do not throw, so that a growing vector of records
/// moves them rather than copying every text; the one small allocation a move makes ends the program when memory is
/// out. No lock.
#include <memory>
#include <string>
#include <utility>

namespace storage {

class HeldText {
public:
    HeldText() : _text(std::make_unique<std::string>()) {}
    explicit HeldText(std::string text) : _text(std::make_unique<std::string>(std::move(text))) {}
    HeldText(const HeldText& other) : _text(std::make_unique<std::string>(*other._text)) {}
    HeldText(HeldText&& other) noexcept : _text(std::make_unique<std::string>(std::move(*other._text))) {}
    HeldText& operator=(const HeldText& other) {
        *_text = *other._text;
        return *this;
    }
    HeldText& operator=(HeldText&& other) noexcept {
        if (this != &other) *_text = std::move(*other._text);
        return *this;
    }
    ~HeldText() = default;

    std::string& operator*() { return *_text; }
    const std::string& operator*() const { return *_text; }
    std::string* operator->() { return _text.get(); }
    const std::string* operator->() const { return _text.get(); }

private:
    std::unique_ptr<std::string> _text;
};

}  // namespace storage
