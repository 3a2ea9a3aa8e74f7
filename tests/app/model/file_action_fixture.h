#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include <QSignalSpy>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "realms/grant_store.h"
#include "scan/scan_session.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/scoped_env.h"

namespace varneth::test {

inline std::vector<AppModel::Field> fieldsOf(const QSignalSpy& spy) {
    std::vector<AppModel::Field> fields;
    for (const QList<QVariant>& args : spy) fields.push_back(args.at(0).value<AppModel::Field>());
    return fields;
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A model over real services in a temporary home folder: its own data home
// (and so its own Trash), its own configuration folder and Desktop.
class FileActionTest : public ::testing::Test {
protected:
    FileActionTest()
        : home(harness.dir.makeDir("home")),
          homeEnv("HOME", home),
          dataEnv("XDG_DATA_HOME", harness.dir.makeDir("home/.local/share")),
          configEnv("XDG_CONFIG_HOME", harness.dir.makeDir("home/.config")) {}

    std::string homeTrash() const { return home + "/.local/share/Trash"; }
    std::string path(const std::string& relative) const { return home + "/" + relative; }
    tessik::FileUrl url(const std::string& relative, bool isDirectory = false) const {
        return tessik::FileUrl::fromPath(path(relative), isDirectory);
    }
    std::string write(const std::string& relative, size_t bytes = 100) const {
        return harness.dir.writeFile("home/" + relative, std::string(bytes, 'x'));
    }

    // A folder below the home folder, granted and made the active realm, its
    // history loaded and its listing shown.
    tessik::FileUrl grantAndSelect(const std::string& relative) {
        harness.dir.makeDir("home/" + relative);
        tessik::FileUrl realm = url(relative, true);
        stage(model()).grantStore()->grant(realm);
        model().selectRealm(realm);
        harness.settle();
        listOpenFolder();
        return realm;
    }

    void listOpenFolder() {
        harness.sessionExecutor->runAll();
        drainEvents();
    }

    AppModel& model() { return harness.model(); }

    ModelHarness harness;
    std::string home;
    tessik::test::ScopedEnv homeEnv, dataEnv, configEnv;
};

}  // namespace varneth::test
