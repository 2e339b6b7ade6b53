// The driver's card reader on the CAN gateway: its card and PIN states, the PIN sent once a second while the reader
// asks for one (never written to the log), the driver's identity from the driver-data frames, and the texts of the
// PIN dialog.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "../kernel/log_capture.h"
#include "drivers/card/mec_card.h"
#include "drivers/layer_on_gateway.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "support/own_process.h"
#include "ui/core/ui_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CardReaderOnBus);

namespace driver {
namespace {

using Bytes = std::vector<std::uint8_t>;
const Bytes kNoPin(8, 0xFF);

class CardReaderOnBus : public test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        logs::get(logs::Eos).setThreshold(logs::All);
        startLayer(kNoRegistrationUnit);
        ASSERT_EQ(rpdo(0x14CE), 0x2DEu);
        ASSERT_EQ(rpdo(0x14CF), 0x2EEu);
        os::delay(0.5);  // the node passes its start-up states before it takes PDOs
    }
    void TearDown() override {
        stopLayer();
        LayerOnGateway::TearDown();
    }
    void card(std::uint8_t byte) { send(0x14CE, {byte, 0, 0, 0, 0, 0, 0, 0}); }
    void frame(Bytes data) {
        data.resize(8, 0);
        send(0x14CF, std::move(data));
    }
    void send(std::uint32_t index, Bytes data) {
        gateway.send({rpdo(index), false, false, std::move(data)});
        os::delay(0.05);
    }
    /// The PIN frames sent so far.
    std::vector<Bytes> pins() {
        std::vector<Bytes> out;
        for (const auto& f : gateway.received())
            if (f.id == tpdo(0x18CE)) out.push_back(f.data);
        return out;
    }
    MecCard& reader() { return *MecCard::instance(); }
};

std::string cp(std::string_view text) {
    return std::string(text);
}

TEST_F(CardReaderOnBus, APinRequestGetsEightFfOnceASecondThenTheTypedPinWhichNeverReachesTheLog) {
    kelvo::test::LogCapture log;
    card(0x0F);  // card present with crypto container, PIN requested
    EXPECT_TRUE(reader().isCardReady());
    EXPECT_TRUE(reader().isPinRequested());
    EXPECT_EQ(reader().pinText().rfind(cp("Введите пин-код: "_cp), 0), 0u);

    const std::size_t before = pins().size();
    os::delay(3.0);
    auto sent = pins();
    ASSERT_GE(sent.size() - before, 2u);
    ASSERT_LE(sent.size() - before, 4u) << "once a second";
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](const Bytes& b) { return b == kNoPin; }));

    reader().enterPinCode("4711");
    os::delay(1.1);
    EXPECT_EQ(pins().back(), (Bytes{'4', '7', '1', '1', 0, 0, 0, 0}));
    card(0x0F);  // a repeated byte keeps the typed PIN
    os::delay(1.1);
    EXPECT_EQ(pins().back(), (Bytes{'4', '7', '1', '1', 0, 0, 0, 0}));

    reader().enterPinCode("1234567890");
    os::delay(1.1);
    EXPECT_EQ(pins().back(), (Bytes{'1', '2', '3', '4', '5', '6', '7', '8'})) << "only the first 8 bytes go out";

    EXPECT_NE(log.text().find("enterPinCode!"), std::string::npos);
    EXPECT_NE(log.text().find("send ASOUP_PIN_CODE_CARD Ok!"), std::string::npos);
    for (const char* digits : {"4711", "12345678"}) EXPECT_EQ(log.text().find(digits), std::string::npos) << digits;
}

TEST_F(CardReaderOnBus, ARejectedPinClearsTheBufferAndTheNextRequestShowsTheRepeatPrompt) {
    card(0x0F);
    reader().enterPinCode("1111");
    card(0x17);  // PIN rejected
    EXPECT_TRUE(reader().isPinRejected());
    const std::string first = reader().pinText();
    const std::string second = reader().pinText();
    EXPECT_EQ(first, cp("Пин-код НЕ верный...\n"_cp));
    EXPECT_EQ(second, cp("Пин-код НЕ верный..\n"_cp));
    EXPECT_EQ(reader().pinText(), first);
    os::delay(1.1);
    EXPECT_EQ(pins().back(), kNoPin);

    card(0x0F);
    bool shown = false;
    EXPECT_EQ(reader().pinPromptText(&shown).rfind(cp("Пин-код НЕ верный\nНаберите пин-код\n"_cp), 0), 0u);
    EXPECT_TRUE(shown);

    card(0x1F);  // accepted: the first-try prompt again, no more PIN frames
    EXPECT_TRUE(reader().isPinAccepted());
    os::delay(1.1);
    const std::size_t count = pins().size();
    os::delay(3.0);
    EXPECT_EQ(pins().size(), count);
    card(0x0F);
    EXPECT_EQ(reader().pinText().rfind(cp("Введите пин-код: "_cp), 0), 0u);
}

TEST_F(CardReaderOnBus, TheCardStateTexts) {
    struct Case {
        std::uint8_t byte;
        std::string_view text;
    };
    for (const Case& c : {Case{0x01, "Карта не исправна\n"_cp}, Case{0x02, "Карта заблокирована\n"_cp}, Case{0x07, ""},
                          Case{0x03, "Карта не исправна\n"_cp}, Case{0x00, "Установите карту\n"_cp}}) {
        card(c.byte);
        EXPECT_EQ(reader().cardStateText(), c.text) << int(c.byte);
        EXPECT_EQ(reader().isCardInserted(), c.byte != 0);
        EXPECT_EQ(reader().isCardReady(), c.byte == 0x07);
    }
}

TEST_F(CardReaderOnBus, InServiceModeTheTextsNameTheMissingCryptoContainerAndTheReadingOfTheCard) {
    ui::UIProcess::create(nullptr);  // the user mode lives in the interface's task object
    ui::setMode(0x20);
    card(0x03);  // a card without its crypto container
    EXPECT_EQ(reader().cardStateText(), cp("Карта не исправна\nотсутствует\nкриптоконтейнер\n"_cp));
    const std::string reading = cp("Считываю информацию с МЭК"_cp);
    EXPECT_EQ(reader().personnelText(), reading + "..\n");
    EXPECT_EQ(reader().personnelText(), reading + "...\n");
    EXPECT_EQ(reader().personnelText(), reading + "..\n");
    frame({0, 6, 7, 0, 0, 'O', 'k', 0});
    EXPECT_EQ(reader().personnelText(), cp("Табельный номер:\n"_cp) + "7\n") << "only while nothing is known";
    ui::setMode(0);
    card(0x00);
    EXPECT_EQ(reader().personnelText(), "");
    EXPECT_EQ(reader().cardStateText(), cp("Установите карту\n"_cp));
    ui::UIProcess::shutdown();
}

TEST_F(CardReaderOnBus, TheDriverIdentityComesFromTheDriverDataFramesAndGoesWithTheCard) {
    card(0x0F);
    // "Ivanov Ivan Ivanovich" in 21 bytes: length 25, number 0x012345.
    const std::string name = "Ivanov Ivan Ivanovich";
    frame({0, 25, 0x45, 0x23, 0x01, 'I', 'v', 'a'});
    frame({1, 'n', 'o', 'v', ' ', 'I', 'v', 'a'});
    EXPECT_EQ(reader().personnelText(), "") << "the message is not complete yet";
    frame({2, 'n', ' ', 'I', 'v', 'a', 'n', 'o'});
    frame({3, 'v', 'i', 'c', 'h', 'x', 'x', 'x'});
    const std::string expected = "Ivanov\nIvan\nIvanovich\n" + cp("Табельный номер:\n"_cp) + "74565\n";
    EXPECT_EQ(reader().personnelText(), expected);
    EXPECT_EQ(reader().pinText(), cp("Введите пин-код: \n     @1^8 \n\n М: Ввод\n #: Стереть символ\n"_cp) + expected);

    // A new message that stops half-way and a frame out of order leave the identity.
    kelvo::test::LogCapture log;
    frame({0, 20, 1, 0, 0, 'P', 'e', 't'});
    frame({2, 'r', 'o', 'v', ' ', 'P', 'e', 't'});
    EXPECT_NE(log.text().find("invalid frame number: 2 must be 1"), std::string::npos) << log.text();
    frame({0, 5, 1, 0, 0, 'A', 'B', 'C'});
    EXPECT_NE(log.text().find("amount_bytes: "), std::string::npos);
    EXPECT_EQ(reader().personnelText(), expected);

    // Length 6: the number and two name bytes in frame 0, byte 7 ignored; a name of one word gives no name line.
    frame({0, 6, 7, 0, 0, 'O', 'k', '!'});
    EXPECT_EQ(reader().personnelText(), cp("Табельный номер:\n"_cp) + "7\n");
    // Two words: the first alone.
    frame({0, 7, 8, 0, 0, 'A', ' ', 'B'});
    EXPECT_EQ(reader().personnelText(), "A\n" + cp("Табельный номер:\n"_cp) + "8\n");

    card(0x00);
    EXPECT_EQ(reader().personnelText(), "");
}

TEST_F(CardReaderOnBus, TheMessageTimesShowOnceTheCardMessagesStayAwayForThirtySeconds) {
    card(0x0F);
    frame({0, 6, 7, 0, 0, 'O', 'k', 0});
    EXPECT_EQ(reader().messageTimesText(), "");
    os::delay(31.0);
    const std::string text = reader().messageTimesText();
    EXPECT_EQ(text.rfind(cp("Последнее время\nполучения сообщений\nо работе карты:\n0x2DE "_cp), 0), 0u) << text;
    EXPECT_NE(text.find(";\n0x2EE "), std::string::npos) << text;
}

}  // namespace
}  // namespace driver
