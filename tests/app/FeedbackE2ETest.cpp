// The feedback window in the real program under Xvfb: opened from the Help menu, filled
// and sent through the command seam to the maker's server on 127.0.0.1 over https.

#include "tests/support/E2EHarness.h"
#include "tests/support/MakerServer.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{

using namespace e2e;
using skerrow::test::MakerServer;
using skerrow::test::MakerTls;

const std::string MainTitle = "Quelbar - Skerrow";
const std::string FeedbackTitle = "Skerrow feedback";

// Splits the urlencoded body at "&" and turns "+" into a space before percent-decoding, so a "%2B"
// still decodes to a literal plus. A key that appears twice keeps its last value.
std::map<QString, QString> FormFields(const std::string& body)
{
    std::map<QString, QString> fields;
    for (QByteArray item : QByteArray::fromStdString(body).split('&')) {
        item.replace('+', ' ');
        const qsizetype eq = item.indexOf('=');
        fields[QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(eq)))]
            = QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1)));
    }
    return fields;
}

TEST(FeedbackE2E, MessageFromTheMenuArrivesAndTheSuccessBoxClosesTheWindow)
{
    Display display;
    Folders folders;
    MakerServer server(MakerTls::Trusted);
    // The environment points the program at the local server and at its CA file for the TLS check.
    Program p(display, folders, "feedback",
        { "SKERROW_MAKER_HOST=" + server.Host(), "SKERROW_CA_FILE=" + MakerServer::CaFile() });
    State s = p.WaitForState([](const State& st) { return HasWindow(st, MainTitle); }, 90s);
    ASSERT_TRUE(HasWindow(s, MainTitle)) << "the main window did not appear\n" << p.Log();

    p.Command("SendFeedback1");
    s = p.WaitForState([](const State& st) { return HasWindow(st, FeedbackTitle); }, 30s);
    ASSERT_TRUE(HasWindow(s, FeedbackTitle)) << "the feedback window did not open\n" << p.Log();

    p.Command("text FeedbackForm.Memo1   Gr\xc3\xbc\xc3\x9f"
              "e & 100% = \xe2\x82\xac\\nsecond line  ");
    // The "+" in the address must survive form decoding as a plus, and the surrounding spaces must
    // be trimmed.
    p.Command("text FeedbackForm.Edit1  me+skerrow@example.org ");
    p.Command("press FeedbackForm.Panel5");
    p.Command("press FeedbackForm.Image1");
    display.Screenshot(ShotPath("feedback-filled"));
    p.Command("click FeedbackForm.BitBtn1");
    s = p.WaitForState([](const State& st) { return HasWindow(st, "Success"); }, 30s);
    ASSERT_TRUE(HasWindow(s, "Success")) << "no success box\n" << p.Log();
    display.Screenshot(ShotPath("feedback-success"));

    // The update check of the start asks the same server; only the feedback counts here.
    std::vector<skerrow::test::RecordedRequest> requests;
    // Requests to the update-check path are left out, so exactly one request is left.
    for (const auto& r : server.Requests())
        if (r.Path != "/php/check2.php")
            requests.push_back(r);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Path, "/php/feedback.php");
    const auto fields = FormFields(requests[0].Body);
    EXPECT_EQ(fields.at("cmd"), "feedback");
    EXPECT_EQ(fields.at("appname"), QString::fromStdString(MainTitle));
    EXPECT_EQ(fields.at("feedback"), QString::fromUtf8("I like it!\rGr\u00fc\u00dfe & 100% = \u20ac\r\nsecond line"));
    EXPECT_EQ(fields.at("email"), "me+skerrow@example.org");

    p.Command("answer OK");
    // The wait ends only on a non-empty state without the success box, so an empty state read
    // cannot pass for the box having closed.
    s = p.WaitForState([](const State& st) { return !st.empty() && !HasWindow(st, "Success"); }, 30s);
    EXPECT_FALSE(HasWindow(s, FeedbackTitle)) << p.Log();
    EXPECT_TRUE(HasWindow(s, MainTitle));
    display.Screenshot(ShotPath("feedback-closed"));

    p.Command("Exit1");
    // The menu's exit command must end the program with code 0 within 20 s.
    EXPECT_EQ(p.Wait(20s), 0) << p.Log();
}

} // namespace
