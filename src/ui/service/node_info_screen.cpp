/*
 * Lists the found units as a text table and turns keys into cursor moves and changes of view.
 * getText asks the node table for a poll, copies the nodes once there are some, and formats each
 * row from that copy through _field. MsgKey takes the cursor's limits from the same copy.
 * Key::Back empties it, so that the next getText polls and copies afresh.
 */
#include "ui/service/node_info_screen.h"

#include <algorithm>
#include <fmt/format.h>

#include "kernel/util/cp1251.h"
#include "ui/core/keys.h"

namespace ui {

namespace {

constexpr int kLabelWidth = 7;
constexpr int kFieldWidth = 8;

bool isUnread(const canopen::TNodeInfo::Version& version) {
    return version == canopen::TNodeInfo::kNoVersion;
}

}  // namespace

CNodeInfoScr::CNodeInfoScr(std::string_view title, std::uint8_t mask) : CUITextWindow(title, {}, true, mask) {}

std::string CNodeInfoScr::softwareVersionText(const canopen::TNodeInfo::Version& version) {
    if (isUnread(version)) return "----";
    // The scan stops at index 0, so a version of zeros still gives "0". For 1, 2, 0, 0 the index
    // falls from 3 to 1 and the text is "1.2"; for 1, 0, 0, 5 it stays at 3 and the inner zeros
    // are kept.
    std::size_t last = version.size() - 1;
    while (last > 0 && version[last] == 0) --last;
    std::string text = std::to_string(version[0]);
    for (std::size_t i = 1; i <= last; ++i) text += "." + std::to_string(version[i]);
    return text;
}

std::string CNodeInfoScr::hardwareVersionText(const canopen::TNodeInfo::Version& version) {
    if (isUnread(version)) return "----";
    std::string text = std::to_string(version[0]);
    // Zero parts are skipped wherever they stand, so the text does not tell a part's position: 1,
    // 0, 0, 5 and 1, 5, 0, 0 both give "1.5".
    for (std::size_t i = 1; i < version.size(); ++i)
        if (version[i] != 0) text += "." + std::to_string(version[i]);
    return text;
}

std::string CNodeInfoScr::_field(const canopen::TNodeInfo& node) const {
    switch (_view) {
        case View::Software:
            return softwareVersionText(node.swVersion);
        case View::Serial:
            return std::to_string(node.serial);
        case View::NodeId:
            return std::to_string(node.nodeId);
        case View::Name:
            return node.deviceName;
        case View::Hardware:
            return hardwareVersionText(node.hwVersion);
    }
    return {};
}

std::string CNodeInfoScr::getText() {
    canopen::CNodeInfo* table = canopen::CNodeInfo::instance();
    if (table == nullptr) return std::string("Нет объекта\n для\n опроса блоков...\n"_cp);
    // While requestRefresh returns false, the next call asks again; after true it is left alone
    // until Key::Back.
    if (!_pollRequested) _pollRequested = table->requestRefresh();
    // Once filled, the copy is not renewed here, so the rows stay put under the cursor.
    if (_nodes.empty()) table->getNodes(_nodes);
    std::string text;
    bool stand = false;
    table->standModeText(text, stand);
    if (stand) return text;
    if (_nodes.empty()) {
        text += "Ожидаю информацию"_cp;
        text += _dots ? "..\n" : "...\n";
        _dots = !_dots;
        return text;
    }
    std::string_view header;
    std::string_view footer;
    switch (_view) {
        case View::Software:
            header = footer = " Блок    Версия ПО"_cp;
            break;
        case View::Serial:
            header = footer = " Блок    Номер"_cp;
            break;
        case View::NodeId:
            header = footer = " Блок    Node ID"_cp;
            break;
        case View::Name:
            header = footer = " Блок    Имя"_cp;
            break;
        case View::Hardware:
            header = " Блок аппаратн. ПО"_cp;
            footer = "Блок N апаратн.части"_cp;
            break;
    }
    text += std::string(header) + "\n";
    // Counts from 1, as _cursor does, to place the ">" mark.
    int row = 1;
    for (const auto& [number, node] : _nodes) {
        std::string label = node.nmtName.substr(0, kLabelWidth);
        // The label is cut to its width, but the field's width is a minimum: a longer device name
        // lengthens its row.
        text += fmt::format("{}{:<{}}  {:>{}}\n", row == _cursor ? ">" : " ", label, kLabelWidth, _field(node),
                            kFieldWidth);
        ++row;
    }
    text += footer;
    return text;
}

bool CNodeInfoScr::MsgKey(UserInterface& ui, Key key) {
    const int count = static_cast<int>(_nodes.size());
    bool wrapped = false;
    switch (key) {
        case Key::Enter:
            switch (_view) {
                case View::Serial:
                    _view = View::Software;
                    break;
                case View::Software:
                    _view = View::NodeId;
                    break;
                case View::NodeId:
                    _view = View::Name;
                    break;
                case View::Name:
                    _view = View::Hardware;
                    break;
                case View::Hardware:
                    _view = View::Serial;
                    break;
            }
            break;
        case Key::Back:
            _nodes.clear();
            _pollRequested = false;
            _view = View::Serial;
            _cursor = 1;
            setScrollLine(0);
            break;
        case Key::Up:
            wrapped = count > 0 && _cursor <= 1;
            // With three units, Up on unit 1 goes to 3. With no units the cursor stays at 1.
            _cursor = wrapped ? count : std::max(_cursor - 1, 1);
            break;
        case Key::Down:
            wrapped = count > 0 && _cursor >= count;
            _cursor = wrapped || count == 0 ? 1 : _cursor + 1;
            break;
        default:
            break;
    }
    // The base window handles the key first, so that the scroll line set below for a wrapped
    // cursor is the one that stays.
    CUITextWindow::MsgKey(ui, key);
    // A jump to the other end takes the window along, so that the marked unit stays on the screen.
    if (wrapped && key == Key::Up) setScrollLine(std::max(getLineCount() - kRows, 0));
    if (wrapped && key == Key::Down) setScrollLine(0);
    return true;
}

}  // namespace ui
