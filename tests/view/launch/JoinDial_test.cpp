/*
 * Exercises the join dial inside its mask: typing, pasting, the on-screen pad, the stored last
 * number and the join request. Key() and Pad() feed events straight to the handlers and process
 * them at once, so most tests need no pointer or keyboard; the last test repeats the main path
 * with simulated input on the private display. A number is complete when it reads as four digits,
 * a blank and four digits. Joining queues an event that Joins() takes from the recorder, and
 * stores the number in the configuration file, which SetUp() removes before each test.
 */
#include <string>
#include <vector>

#include <cstring>

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include "model/Events.h"
#include "support/ConfigFixture.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/TestApp.h"
#include "util/Config.h"
#include "view/launch/JoinDial.h"
#include "view/widget/ModalPopup.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "LaunchTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

const long MASK_STYLE = wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW;

// The dial in its mask on an owner frame, as the navigator holds it.
class JoinDialTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        std::remove(ConfigPath().c_str());
        Recorder().Clear();
        m_owner = new wxFrame(nullptr, wxID_ANY, "", wxPoint(0, 0), wxSize(1920, 1080), wxBORDER_NONE);
        m_mask = new ModalPopup<JoinDial>(new JoinDial, true);
        ASSERT_TRUE(m_mask->Create(m_owner, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, MASK_STYLE));
        m_mask->SetBackgroundColour(*wxBLACK);
        m_dial = m_mask->GetContent();
        m_dial->SetBackgroundColour(*wxWHITE);
        m_input = m_dial->GetInput();
    }
    void TearDown() override {
        // The mask goes before the frame that owns it. Top-level windows are deleted later, so the
        // pump lets that happen before the base class tears down.
        m_mask->Destroy();
        m_owner->Destroy();
        PumpFor(50);
        GuiTest::TearDown();
    }

    static std::string ConfigPath() { return std::string(ConfigFile::Path().utf8_str()); }
    static void StoreLastNumber(const std::string& value) {
        ConfigFile config;
        config.Write(ConfigAttr::LAST_MEETING_NUMBER, value);
    }
    static std::string StoredLastNumber() {
        ConfigFile config;
        // The default tells a missing entry from one stored as an empty string.
        return config.ReadString(ConfigAttr::LAST_MEETING_NUMBER, "<none>");
    }

    void Open() {
        m_mask->Show(true);
        PumpFor(50);
    }
    // A key as the pad sends it: queued on the field, then handled.
    void Key(int code, int modifiers = wxMOD_NONE) {
        // QueueEvent() takes ownership of the event, so it is allocated here and not deleted.
        // Processing it right away lets the caller check the field on the next line.
        auto* key = new wxKeyEvent(wxEVT_KEY_DOWN);
        key->m_keyCode = code;
        key->m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        key->SetEventObject(m_input);
        m_input->GetEventHandler()->QueueEvent(key);
        m_input->GetEventHandler()->ProcessPendingEvents();
    }
    void Type(const std::string& keys) {
        for (char c : keys) {
            // Digits have their ASCII code as key code, so '9' is sent as 57.
            Key(c);
        }
    }
    // A press on the pad: the button passes it on to the dial with its own id.
    void Pad(int id) {
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetId(id);
        press.SetEventObject(m_dial->GetKey(id));
        m_dial->GetEventHandler()->ProcessEvent(press);
        // The dial answers a pad press by queueing a key on the field; that key has to be
        // processed before the field can be checked.
        wxTheApp->ProcessPendingEvents();
    }
    bool JoinEnabled() const { return m_dial->GetJoinButton()->GetState() != ODBmpButton::State::State_Disabled; }
    // Takes what the recorder holds, so a second call returns only newer requests. It also
    // replaces m_events, which ends the life of the pointers returned before.
    std::vector<const JoinMeetingEvent*> Joins() { return TakeJoins(m_events); }

    wxFrame* m_owner = nullptr;
    ModalPopup<JoinDial>* m_mask = nullptr;
    JoinDial* m_dial = nullptr;
    EnterHandlingTextCtrl* m_input = nullptr;
    std::vector<std::unique_ptr<wxEvent>> m_events;
};

}  // namespace

TEST_F(JoinDialTest, TypingRules) {
    Open();
    // A digit typed into four characters brings a blank with it at the caret: 9 at caret 2 of
    // "1234" gives "12 934" and caret 4. Backspace after the blank of "1234 5" also removes the 4,
    // giving "1235" and caret 3. In the full "1234 5678" at caret 5 it removes the blank alone,
    // leaving "12345678" and caret 4; a 9 then gives "123495678", nine characters without a blank
    // and so no number to join.
    struct Case {
        const char* start;
        long caret;
        std::vector<int> keys;
        const char* value;
        long caretAfter;
        bool join;
    } cases[] = {
        // Digits, the blank after the fourth, the length limit.
        {"", 0, {'1', '2', '3', '4', '5', '6', '7', '8'}, "1234 5678", 9, true},
        {"1234 567", 8, {'8'}, "1234 5678", 9, true},
        {"1234 5678", 9, {'9'}, "1234 5678", 9, true},
        {"1234", 4, {'5'}, "1234 5", 6, false},
        {"1234", 2, {'9'}, "12 934", 4, false},
        {"", 0, {WXK_NUMPAD1, WXK_NUMPAD0 + 9, WXK_NUMPAD0}, "190", 3, false},
        // Backspace at each position of "1234 5".
        {"1234 5", 0, {WXK_BACK}, "1234 5", 0, false},
        {"1234 5", 1, {WXK_BACK}, "2345", 0, false},
        {"1234 5", 2, {WXK_BACK}, "1345", 1, false},
        {"1234 5", 3, {WXK_BACK}, "1245", 2, false},
        {"1234 5", 4, {WXK_BACK}, "1235", 3, false},
        {"1234 5", 5, {WXK_BACK}, "1235", 3, false},
        {"1234 5", 6, {WXK_BACK}, "1234", 4, false},
        {"1234 5678", 9, {WXK_BACK}, "1234 567", 8, false},
        {"1234 56", 7, {WXK_BACK}, "1234 5", 6, false},
        // Backspace still works at the limit; a digit after it leaves no number to join.
        {"1234 5678", 5, {WXK_BACK, '9'}, "123495678", 5, false},
        // Keys that change nothing, Enter included (it does not join).
        {"1234", 2,
         {'A', 'z', WXK_LEFT, WXK_RIGHT, WXK_DELETE, WXK_TAB, WXK_RETURN, WXK_NUMPAD_ENTER, WXK_SPACE, '-'},
         "1234", 2, false},
        {"1234 5678", 9, {WXK_RETURN}, "1234 5678", 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " @" + std::to_string(c.caret));
        m_input->ChangeValue(wxString::FromUTF8(c.start));
        m_input->SetInsertionPoint(c.caret);
        for (int key : c.keys) {
            Key(key);
        }
        EXPECT_EQ(m_input->GetValue().utf8_string(), c.value);
        EXPECT_EQ(m_input->GetInsertionPoint(), c.caretAfter);
        // ChangeValue() sends no text event, so where the keys change nothing the button can still
        // show the state of an earlier row. Rows that end in Enter or start from "1234" are
        // therefore not compared.
        if (c.keys.back() != WXK_RETURN && std::string(c.start) != "1234") {
            EXPECT_EQ(JoinEnabled(), c.join);
        }
    }
    EXPECT_TRUE(Joins().empty()) << "no key joins";
}

TEST_F(JoinDialTest, PasteTypesTheDigitsOnly) {
    Open();
    // Pasted text goes through the typing rules digit by digit. With "12" in the field, "34x5"
    // adds 3 and 4, drops the x, and the 5 brings the blank, giving "1234 5". Twelve digits stop
    // at the nine-character limit.
    struct Case {
        const char* start;
        long caret;
        const char* pasted;
        const char* value;
    } cases[] = {
        {"", 0, "1234 5678", "1234 5678"},
        {"", 0, "会议号：12-34-56-78，欢迎", "1234 5678"},
        {"", 0, "123456789012", "1234 5678"},
        {"12", 2, "34x5", "1234 5"},
        {"1234 5678", 9, "9", "1234 5678"},
        {"", 0, "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        m_input->ChangeValue(wxString::FromUTF8(c.start));
        m_input->SetInsertionPoint(c.caret);
        m_input->PasteText(wxString::FromUTF8(c.pasted));
        EXPECT_EQ(m_input->GetValue().utf8_string(), c.value);
    }
}

TEST_F(JoinDialTest, PadKeysTypeLikeTheKeyboardAndClearEmptiesTheField) {
    StoreLastNumber("8765 4321");
    Open();
    for (int id : {'1', '2', '3', '4', '5'}) {
        Pad(id);
    }
    EXPECT_EQ(m_input->GetValue(), "1234 5");
    // The stored number is offered only while the field is empty.
    EXPECT_FALSE(m_dial->GetLastRoomPanel()->IsShown());
    // Removes the 5 together with the blank before it.
    Pad(JoinDial::ID_KEY_BACK);
    EXPECT_EQ(m_input->GetValue(), "1234");
    Pad(JoinDial::ID_KEY_CLEAR);
    EXPECT_EQ(m_input->GetValue(), "");
    EXPECT_EQ(m_input->GetInsertionPoint(), 0);
    EXPECT_FALSE(JoinEnabled());
    EXPECT_TRUE(m_dial->GetLastRoomPanel()->IsShown()) << "the last number is offered again";
}

TEST_F(JoinDialTest, JoinQueuesTheDigitsWithTheDeviceFlagsAndStoresTheNumber) {
    Open();
    // Ticked while the device is off, as the label asks.
    EXPECT_TRUE(SamePicture(m_dial->GetCameraButton()->GetBitmap(), LoadScaledBitmap(RES_MEETING_NOSELECT_PNG)));
    ClickButton(m_dial->GetCameraButton());
    EXPECT_FALSE(m_dial->IsCameraOn());
    EXPECT_TRUE(SamePicture(m_dial->GetCameraButton()->GetBitmap(), LoadScaledBitmap(RES_MEETING_SELECTED_PNG)));
    EXPECT_TRUE(SamePicture(m_dial->GetMicrophoneButton()->GetBitmap(), LoadScaledBitmap(RES_MEETING_NOSELECT_PNG)));
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(m_input->GetHandle())), "会议邀请码");
    Type("12345678");
    ASSERT_TRUE(JoinEnabled());
    ClickButton(m_dial->GetJoinButton());

    const auto joins = Joins();
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0]->m_action, JoinMeetingEvent::JOIN);
    // The request carries the eight digits without the blank, while the configuration keeps the
    // number as displayed.
    EXPECT_EQ(joins[0]->m_code, "12345678");
    EXPECT_EQ(joins[0]->m_domain, "teams.meeting");
    EXPECT_EQ(joins[0]->m_number, "");
    EXPECT_FALSE(joins[0]->m_cameraOn);
    EXPECT_TRUE(joins[0]->m_micOn);
    EXPECT_EQ(joins[0]->GetId(), 0);
    EXPECT_EQ(StoredLastNumber(), "1234 5678");
    EXPECT_FALSE(m_dial->IsShown());
    EXPECT_FALSE(m_mask->IsShown());
    EXPECT_EQ(m_input->GetValue(), "") << "hiding empties the field";

    // Flags survive hiding; showing again disables join until a number is typed.
    Open();
    EXPECT_FALSE(JoinEnabled());
    EXPECT_FALSE(m_dial->IsCameraOn());
    // Unlocked first, so that the refusal has to come from the check of the text and not from the
    // button's disabled state.
    m_dial->Unlock();
    ClickButton(m_dial->GetJoinButton());
    EXPECT_TRUE(Joins().empty()) << "an empty field joins nothing";
}

TEST_F(JoinDialTest, TextPastTheTypingRulesNeverJoins) {
    Open();
    LogCapture log;
    // A middle-click paste or a corrupted stored number lands in the field as it is.
    for (const char* value : {"12a4 5678", "abcd efgh", "1234 567", "123456789"}) {
        SCOPED_TRACE(value);
        m_input->ChangeValue(wxString::FromUTF8(value));
        m_dial->Unlock();
        ClickButton(m_dial->GetJoinButton());
        EXPECT_TRUE(m_dial->IsShown());
    }
    EXPECT_TRUE(Joins().empty());
    // A refused number must not be stored either, or it would be offered the next time the dial
    // opens.
    EXPECT_EQ(StoredLastNumber(), "<none>");
    EXPECT_FALSE(log.Contains("12a4")) << "the number stays out of the log";
}

TEST_F(JoinDialTest, TypedNumberStaysOutOfTheLog) {
    Open();
    LogCapture log;
    Type("98765432");
    Pad('1');
    // 57 is the code of '9', the first key typed, and 49 that of '1' from the pad. Single key
    // codes may be logged, but not the field's text.
    EXPECT_TRUE(log.Contains("kc = 57"));
    EXPECT_TRUE(log.Contains("key '49' pressed"));
    EXPECT_FALSE(log.Contains("9876")) << log.All();
}

TEST_F(JoinDialTest, LastNumberIsOfferedOnlyWhenWellFormedAndTakenByAClick) {
    struct Case {
        const char* stored;
        bool offered;
    } cases[] = {{"8765 4321", true}, {"", false}, {"87654321", false}, {"8765 432", false}, {"abcd efgh", false}};
    // One dial serves all cases. It is hidden at the end of each pass, so that the next Open()
    // shows it afresh and reads the number just stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreLastNumber(c.stored);
        Open();
        EXPECT_EQ(m_dial->GetLastRoomPanel()->IsShown(), c.offered);
        if (c.offered) {
            EXPECT_EQ(m_dial->GetLastRoomText()->GetLabel(), c.stored);
            wxMouseEvent press(wxEVT_LEFT_DOWN);
            m_dial->GetLastRoomPanel()->GetEventHandler()->ProcessEvent(press);
            EXPECT_EQ(m_input->GetValue(), c.stored);
            EXPECT_EQ(m_input->GetInsertionPoint(), 9);
            EXPECT_TRUE(JoinEnabled());
            EXPECT_FALSE(m_dial->GetLastRoomPanel()->IsShown());
            // A digit typed now is refused: the field is full.
            Key('5');
            EXPECT_EQ(m_input->GetValue(), c.stored);
        }
        m_mask->Show(false);
    }
}

TEST_F(JoinDialTest, StaysCentredOnTheDisplayAtItsSizeAndHidesWithTheMask) {
    Open();
    EXPECT_EQ(m_dial->GetSize(), wxSize(530, 660));
    EXPECT_EQ(m_dial->GetScreenPosition(), wxPoint(695, 210));
    // The dial ignores sizes and positions given from outside. Its place follows from the display:
    // (1920 - 530) / 2 = 695 and (1080 - 660) / 2 = 210.
    m_dial->SetSize(10, 10, 100, 100);
    EXPECT_EQ(m_dial->GetSize(), wxSize(530, 660));
    EXPECT_EQ(m_dial->GetPosition(), wxPoint(695, 210));
    ClickButton(m_dial->GetCloseButton());
    EXPECT_FALSE(m_dial->IsShown());
    EXPECT_FALSE(m_mask->IsShown());
    EXPECT_TRUE(Joins().empty());
}

TEST_F(JoinDialTest, OnScreenTypingPadClicksAndClearKey) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    StoreLastNumber("8765 4321");
    m_owner->Show();
    Open();
    ASSERT_TRUE(Pump([&] { return m_dial->IsShownOnScreen(); }));
    PumpFor(300);

    wxUIActionSimulator sim;
    ClickOnScreen(m_input);
    // Simulated keys go to the focused window, so typing must wait until the field has the focus.
    ASSERT_TRUE(Pump([&] { return wxWindow::FindFocus() == m_input; }));
    sim.Text("12ab34");
    PumpFor(200);
    EXPECT_EQ(m_input->GetValue(), "1234");
    for (int id : {'5', '6', '7'}) {
        ClickOnScreen(m_dial->GetKey(id));
    }
    // Real clicks arrive with a delay, so the value is polled. The 5 brings the blank, and 6 and 7
    // follow it.
    ASSERT_TRUE(Pump([&] { return m_input->GetValue() == "1234 567"; })) << m_input->GetValue();
    ClickOnScreen(m_dial->GetKey('8'));
    ASSERT_TRUE(Pump([&] { return JoinEnabled(); }));
    EXPECT_EQ(m_input->GetValue(), "1234 5678");

    KeepScreenshot(m_dial, "join-dial");

    ClickOnScreen(m_dial->GetKey(JoinDial::ID_KEY_CLEAR));
    EXPECT_EQ(m_input->GetValue(), "");
    // Clicking the clear key must hand the focus back to the field; the typing below depends on
    // it.
    EXPECT_TRUE(Pump([&] { return wxWindow::FindFocus() == m_input; }));
    EXPECT_TRUE(m_dial->GetLastRoomPanel()->IsShown());

    // The real Enter key does not join.
    sim.Text("87654321");
    PumpFor(200);
    sim.Char(WXK_RETURN);
    PumpFor(200);
    EXPECT_TRUE(m_dial->IsShown());
    // Checked before the click on the join button, so that the single request counted afterwards
    // can come only from that click.
    EXPECT_TRUE(Joins().empty());
    ClickOnScreen(m_dial->GetJoinButton());
    EXPECT_EQ(Joins().size(), 1u);
}
