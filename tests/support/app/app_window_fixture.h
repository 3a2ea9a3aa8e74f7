#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include <fstream>
#include <memory>
#include <string>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "shell/varneth_app.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "ui/animations.h"
#include "ui/look.h"

namespace varneth::test {

// Tests that open the application's windows: animations off, the walkthrough
// seen, and the look and the application's palette put back afterwards, since
// these tests change them and share one QApplication.
class AppWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Animations::setEnabled(false);
        look_ = currentLook();
        palette_ = QApplication::palette();
        harness_.preferences->setBool(QStringLiteral("hasSeenWalkthrough"), true);
    }
    void TearDown() override {
        app_.reset();
        drainEvents();
        QApplication::setPalette(palette_);
        setCurrentLook(look_);
        Animations::setEnabled(true);
    }

    AppModel& model() { return harness_.model(); }

    // A granted realm with one file in it.
    tessik::FileUrl grant(const std::string& name) {
        const tessik::FileUrl url = harness_.makeRealm(name);
        std::ofstream(url.path() + "/notes.txt") << "some notes";
        stage(model()).grantStore()->grant(url);
        harness_.publishGrants();
        return url;
    }

    void settle() {
        for (int round = 0; round < 6; ++round) {
            harness_.sessionExecutor->runAll();
            harness_.settle();
            drainEvents();
        }
    }

    ModelHarness harness_;
    std::unique_ptr<VarnethApp> app_;
    Look look_;
    QPalette palette_;
};

}  // namespace varneth::test
