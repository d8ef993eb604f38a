/*
 * Checks how a system language id becomes a Chinese catalogue and then text on the screen.
 * CatalogFor is tested alone as a mapping; InitTranslations is tested by loading a catalogue into
 * a wxLocale, either from a temporary folder that MakeCatalogues fills or from the locale folder
 * under the working directory. The wxLocale is the shared state: wxGetTranslation consults the
 * current one, so lookups have to run while it is still in scope.
 */
#include <string>

#include <gtest/gtest.h>
#include <wx/intl.h>

#include "app/Application.h"
#include "control/UpdateController.h"
#include "view/ota/AboutPopup.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

using namespace Veltrano::Fenwyr;
using Veltrano::Test::LogCapture;

namespace {

TEST(CatalogFor, TraditionalVariantsGetTheTaiwanCatalogueEverythingElseTheSimplifiedOne) {
    // The script decides, not the region: plain Hong Kong maps to zh_TW.mo, but simplified Hong
    // Kong to zh_CN.mo. Non-Chinese and unknown ids fall back to simplified.
    const struct {
        int language;
        const char* file;
        int uiLanguage;
    } cases[] = {
        {wxLANGUAGE_CHINESE_HONGKONG, "zh_TW.mo", wxLANGUAGE_CHINESE_TRADITIONAL},
        {wxLANGUAGE_CHINESE_MACAU, "zh_TW.mo", wxLANGUAGE_CHINESE_TRADITIONAL},
        {wxLANGUAGE_CHINESE_SINGAPORE, "zh_TW.mo", wxLANGUAGE_CHINESE_TRADITIONAL},
        {wxLANGUAGE_CHINESE_TAIWAN, "zh_TW.mo", wxLANGUAGE_CHINESE_TRADITIONAL},
        {wxLANGUAGE_CHINESE_TRADITIONAL_EXPLICIT, "zh_TW.mo", wxLANGUAGE_CHINESE_TRADITIONAL},
        {wxLANGUAGE_CHINESE_SIMPLIFIED, "zh_CN.mo", wxLANGUAGE_CHINESE_SIMPLIFIED},
        {wxLANGUAGE_CHINESE, "zh_CN.mo", wxLANGUAGE_CHINESE_SIMPLIFIED},
        {wxLANGUAGE_CHINESE_SIMPLIFIED_HONGKONG, "zh_CN.mo", wxLANGUAGE_CHINESE_SIMPLIFIED},
        {wxLANGUAGE_ENGLISH_US, "zh_CN.mo", wxLANGUAGE_CHINESE_SIMPLIFIED},
        {wxLANGUAGE_GERMAN, "zh_CN.mo", wxLANGUAGE_CHINESE_SIMPLIFIED},
        {wxLANGUAGE_UNKNOWN, "zh_CN.mo", wxLANGUAGE_CHINESE_SIMPLIFIED},
    };
    for (const auto& c : cases) {
        const Catalog catalog = CatalogFor(c.language);
        // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(catalog.file, c.file) << c.language;
        EXPECT_EQ(catalog.language, c.uiLanguage) << c.language;
    }
}

// Two catalogues of our own, compiled with msgfmt, whose texts tell which was read.
std::string MakeCatalogues() {
    const std::string folder = Veltrano::Test::MakeTempDir("locale");
    // The simplified text carries a suffix because the message id is itself simplified: a failed
    // lookup returns the id, which would otherwise pass for a translation.
    const struct {
        const char* lang;
        const char* text;
    } catalogues[] = {{"zh_CN", "连接失败（简）"}, {"zh_TW", "連線失敗"}};
    for (const auto& c : catalogues) {
        // The gettext folder layout that wxLocale searches below its lookup path.
        const std::string dir = folder + "/" + c.lang + "/LC_MESSAGES";
        wxFileName::Mkdir(dir, 0700, wxPATH_MKDIR_FULL);
        const std::string po = folder + "/" + c.lang + ".po";
        // The entry with the empty msgid is the catalogue's header; its charset tells the reader
        // how to decode the texts.
        Veltrano::Test::WriteFile(
            po, std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                            "msgid \"连接失败\"\nmsgstr \"") +
                    c.text + "\"\n");
        // Starts as a failure, so a run that never sets it is not taken for success.
        int rc = -1;
        Veltrano::Test::RunAndCapture("msgfmt", {"-o", dir + "/" + c.lang + ".mo", po}, &rc);
        EXPECT_EQ(rc, 0);
    }
    return folder;
}

TEST(InitTranslations, ShowsTheCatalogueOfTheSystemsChineseVariant) {
    const wxString folder = wxString::FromUTF8(MakeCatalogues());
    const struct {
        int system;
        const char* expected;
    } cases[] = {
        {wxLANGUAGE_CHINESE_HONGKONG, "連線失敗"},
        {wxLANGUAGE_CHINESE_TAIWAN, "連線失敗"},
        {wxLANGUAGE_ENGLISH_US, "连接失败（简）"},
        {wxLANGUAGE_CHINESE_SIMPLIFIED, "连接失败（简）"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so neither log lines nor a catalogue from the previous language can
        // satisfy the checks.
        LogCapture log;
        wxLocale locale;
        InitTranslations(locale, c.system, folder);
        EXPECT_EQ(wxGetTranslation(wxString::FromUTF8("连接失败")).utf8_string(), c.expected) << c.system;
        EXPECT_FALSE(log.Contains("add locale file")) << log.All();
        // The trailing space ends the number: without it, a search for 4 would also match 45.
        EXPECT_TRUE(log.Contains("Init language " + std::to_string(c.system) + " ")) << log.All();
    }
}

TEST(InitTranslations, AMissingCatalogueIsAWarningAndLeavesTheMessageIds) {
    const wxString empty = wxString::FromUTF8(Veltrano::Test::MakeTempDir("nolocale"));
    LogCapture log;
    wxLocale locale;
    InitTranslations(locale, wxLANGUAGE_CHINESE_HONGKONG, empty);
    EXPECT_TRUE(log.Contains("add locale file with chinese traditional failed.", wxLOG_Warning)) << log.All();
    // With no catalogue loaded, wxGetTranslation returns the id unchanged.
    EXPECT_EQ(wxGetTranslation(wxString::FromUTF8("连接失败")).utf8_string(), "连接失败");
}

// The program's own catalogues are built where it looks for them (beside it).
TEST(InitTranslations, FindsTheBuiltCataloguesBesideTheProgram) {
    for (int system : {wxLANGUAGE_CHINESE_TAIWAN, wxLANGUAGE_ENGLISH_US}) {
        LogCapture log;
        wxLocale locale;
        // Built from the working directory, so the test has to be started in the folder that holds
        // locale.
        InitTranslations(locale, system, wxGetCwd() + "/locale");
        EXPECT_FALSE(log.Contains("add locale file")) << log.All();
    }
}

// What went wrong with an update is said in the screen's language (the texts come from two
// tables: the failure boxes' and the media engine's).
TEST(InitTranslations, AnUpdatesFailureIsSaidInTheScreensLanguage) {
    using Failure = Veltrano::UpdateController::Failure;
    const struct {
        Failure failure;
        const char* traditional;
    } cases[] = {
        {Failure::Network, "網路錯誤，請稍後重試"},
        {Failure::Corrupt, "網路錯誤，請稍後重試"},
        {Failure::Address, "URL參數錯誤"},
        {Failure::Folder, "未知錯誤"},
    };
    // One locale serves all rows and has to outlive the loop, as FailureText is expected to answer
    // in its language.
    wxLocale locale;
    InitTranslations(locale, wxLANGUAGE_CHINESE_TAIWAN, wxGetCwd() + "/locale");
    for (const auto& c : cases) {
        EXPECT_EQ(AboutPopup::FailureText(static_cast<int>(c.failure)).utf8_string(), c.traditional);
    }
}

}  // namespace
