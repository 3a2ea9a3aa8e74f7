/*
 * Checks that the launch-at-login field moves only when the login-items service accepts the
 * change. Each case sets the fake's starting state and any refusal text, calls setLaunchAtLogin,
 * then compares the fake's recorded call, the field's value, the one fieldChanged signal and the
 * system log lines.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "model/app_model.h"
#include "model/automation.h"
#include "support/app/model_harness.h"

namespace varneth::test {
namespace {

TEST(AppModelLogin, TheFieldFollowsOnlyWhatTheServiceAccepted) {
    struct Case {
        const char* name;
        bool initially;
        bool wanted;
        std::optional<std::string> failure;
        bool expected;
        std::vector<std::string> log;
    };
    // A refusal leaves the field at its starting value, so the refused unregistration expects
    // true, and the service's text is logged behind a fixed prefix.
    const Case cases[] = {
        {"register", false, true, std::nullopt, true, {}},
        {"unregister", true, false, std::nullopt, false, {}},
        {"refused registration", false, true, "Not a directory: /home/u/.config/autostart", false,
         {"Tessik: failed to register launch-at-login: Not a directory: /home/u/.config/autostart"}},
        {"refused unregistration", true, false, "Permission denied: /a%s/varneth.desktop", true,
         {"Tessik: failed to unregister launch-at-login: Permission denied: /a%s/varneth.desktop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case, so calls and log lines from an earlier case never carry
        // over.
        ModelHarness harness;
        harness.fakes.loginItems->enabled = c.initially;
        harness.fakes.loginItems->failure = c.failure;
        AppModel& model = harness.model();
        ASSERT_EQ(model.launchAtLogin(), c.initially);

        QSignalSpy spy(&model, &AppModel::fieldChanged);
        model.automation().setLaunchAtLogin(c.wanted);
        EXPECT_EQ(harness.fakes.loginItems->calls,
                  std::vector<std::string>{c.wanted ? "register" : "unregister"});
        EXPECT_EQ(model.launchAtLogin(), c.expected);
        // Written once either way, so a switch reads the field again.
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy[0][0].value<AppModel::Field>(), AppModel::Field::launchAtLogin);
        EXPECT_EQ(harness.fakes.systemLog->lines(), c.log);
    }
}

}  // namespace
}  // namespace varneth::test
