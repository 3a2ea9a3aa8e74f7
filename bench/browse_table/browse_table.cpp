// The browse page over a folder of 100,000 items, with a probe on the GUI
// thread's event loop: the folder is opened, sorted by name and by size (both
// ways) while its folders' totals arrive, and scrolled from top to bottom a
// page at a time with every frame painted. Prints, per step, the longest
// time the loop went without running the probe and the most the GUI thread
// worked in that time, and the dearest painted frame, beside the 16 ms of one
// frame; a first idle step measures the gaps the machine itself causes.
//
//     build/dev/bench/browse_table [--folder DIR] [--width W --height H] [--windows]
//
// --windows prints where each step's longest gap lay on the monotonic clock,
// to look it up in a profile recorded with `perf record -k CLOCK_MONOTONIC`.
//
// DIR (default /var/tmp/varneth-browse-table) is made once, when missing:
// 98,000 files of many kinds and sizes beside 2,000 folders of 12 files
// each (about 100 MB in all), whose totals stream in; later runs reuse it. The run's stores go to a
// temporary folder removed at the end; nothing of the user's is read or
// written. Runs offscreen unless a display platform is set.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/services.h"
#include "platform/json_preferences_store.h"
#include "platform/qt_dialog_presenter.h"
#include "scan/scan_session.h"
#include "screens/browse/browse_table.h"
#include "screens/browse/browse_table_model.h"
#include "screens/common/sweep_state.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "ui/theme_controller.h"

#include "support/app_stand_ins.h"
#include "support/stall_probe.h"

using namespace varneth;
namespace fs = std::filesystem;

namespace {

using namespace bench;

constexpr int kFiles = 98'000;
constexpr int kFolders = 2'000;
constexpr int kFilesPerFolder = 12;
constexpr double kFrameMs = 16.0;

// The dearest of the frames painted in a step, wall and GUI-thread CPU.
struct FrameCost {
    double wallMs = 0;
    double cpuMs = 0;
    int frames = 0;
    int overWall = 0;
    int overCpu = 0;
    void reset() { *this = {}; }
    template <class Paint>
    void measure(Paint paint) {
        const auto start = Steady::now();
        const double cpu = threadCpuSeconds();
        paint();
        const double wall = since(start) * 1000;
        const double used = (threadCpuSeconds() - cpu) * 1000;
        wallMs = std::max(wallMs, wall);
        cpuMs = std::max(cpuMs, used);
        overWall += wall > kFrameMs;
        overCpu += used > kFrameMs;
        ++frames;
    }
    double share(int over) const { return frames > 0 ? 100.0 * over / frames : 0.0; }
};

void writeFile(const fs::path& path, size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    static const std::string block(65536, 'v');
    while (bytes > 0) {
        const size_t n = std::min(bytes, block.size());
        out.write(block.data(), std::streamsize(n));
        bytes -= n;
    }
    out.close();
    if (!out) throw fs::filesystem_error("cannot write", path, std::error_code(errno, std::generic_category()));
}

// Deterministic sizes: one file in sixteen holds a few blocks (a few in a
// thousand far more), the rest are empty, so a size order differs from the
// listing order without the folder taking much of the disk.
size_t sizeOf(int i) {
    const unsigned h = unsigned(i) * 2654435761u;
    if (h % 16 != 0) return 0;
    if (h % 997 < 8) return 100'000 + h % 400'000;
    return 1 + h % 24'000;
}

bool makeFolder(const fs::path& root) {
    const fs::path done = root.string() + ".made";
    if (fs::exists(done) && fs::is_directory(root)) return true;
    std::printf("making %s (once) ...\n", root.c_str());
    std::fflush(stdout);
    std::error_code error;
    fs::remove_all(root, error);
    try {
        fs::create_directories(root);
        const char* extensions[] = {".jpg", ".png", ".txt", ".md", ".pdf", ".zip", ".mp3", ".mov", ".c", ".json",
                                    ".docx", ".log", ".gz", "", ".deb", ".iso", ".odt", ".html", ".csv", ".svg"};
        const char* stems[] = {"IMG_", "report ", "notes-", "track ", "invoice_", "Screenshot 2024-01-", "data-",
                               "summary ", "photo ", "draft v", "café ", "chapter "};
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = std::string(stems[i % 12]) + std::to_string(i) + extensions[(i / 3) % 20];
            writeFile(root / name, sizeOf(i));
        }
        for (int f = 0; f < kFolders; ++f) {
            const fs::path folder = root / ("folder " + std::to_string(f));
            fs::create_directories(folder / "inner");
            for (int i = 0; i < kFilesPerFolder; ++i)
                writeFile(folder / ((i % 3 ? "part-" : "inner/part-") + std::to_string(i)), sizeOf(f * 31 + i * 7));
        }
    } catch (const fs::filesystem_error& failure) {
        std::fprintf(stderr, "cannot make the folder: %s\n", failure.what());
        fs::remove_all(root, error);
        return false;
    }
    if (!(std::ofstream(done) << "made\n")) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folderArg = "/var/tmp/varneth-browse-table";
    int width = 880, height = 700;
    bool windows = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--windows"))
            windows = true;
        else if (!std::strcmp(argv[i], "--folder") && i + 1 < argc)
            folderArg = argv[++i];
        else if (!std::strcmp(argv[i], "--width") && i + 1 < argc)
            width = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--height") && i + 1 < argc)
            height = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--folder DIR] [--width W --height H] [--windows]\n", argv[0]);
            return 2;
        }
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const fs::path folder = fs::absolute(folderArg);
    if (!makeFolder(folder)) return 1;
    std::string data = (fs::temp_directory_path() / "varneth-browse-table-XXXXXX").string();
    if (!::mkdtemp(data.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const tessik::FileUrl root = tessik::FileUrl::fromPath(folder.string(), true).standardized();

    double worstGap = 0, worstGapCpu = 0, worstFrame = 0, worstFrameCpu = 0;
    {
        Services services = servicesIn(data, {root});
        auto preferences = std::make_shared<JsonPreferencesStore>(data + "/preferences.json");
        AppModel model(std::move(services), preferences, Platform::system());
        NoShell shell;
        ThemeController theme(preferences, [] { return Appearance::light; });
        theme.install(app);
        QtDialogPresenter dialogs;
        const SceneContext scene{model, shell, theme, dialogs};
        SweepState window;
        const PageContext context{scene, window};
        const PageFactory makePage = PageFactories::standard().browse;

        StallProbe probe;
        FrameCost frame;
        // One frame: the whole page painted now, as a compositor asking for it would.
        QWidget* page = nullptr;
        QTimer frames;
        frames.setInterval(16);
        QObject::connect(&frames, &QTimer::timeout, [&] {
            if (page) frame.measure([&] { page->repaint(); });
        });

        const auto step = [&](const char* name, auto action, auto done, bool reference = false) {
            const auto start = Steady::now();
            probe.restart();
            frame.reset();
            QTimer::singleShot(0, action);
            runUntil([&] { return done() && since(start) > 0.3; });
            std::printf("%-30s %6.2f s  longest gap %6.1f ms (CPU %6.1f ms)  dearest frame %6.1f ms (CPU %6.1f ms) "
                        "of %5d, over 16 ms %5.1f%% (CPU %5.1f%%)\n",
                        name, since(start), probe.longestMs(), probe.longestCpuMs(), frame.wallMs, frame.cpuMs,
                        frame.frames, frame.share(frame.overWall), frame.share(frame.overCpu));
            if (windows) {
                const auto [from, to] = probe.longestWindow();
                std::printf("  longest gap on the monotonic clock: %.6f,%.6f\n", from, to);
            }
            std::fflush(stdout);
            if (!reference) {
                worstGap = std::max(worstGap, probe.longestMs());
                worstGapCpu = std::max(worstGapCpu, probe.longestCpuMs());
                worstFrame = std::max(worstFrame, frame.wallMs);
                worstFrameCpu = std::max(worstFrameCpu, frame.cpuMs);
            }
        };

        // The fonts, symbols and theme icons are loaded before the page is
        // opened, as in the application, which shows other pages first.
        {
            stage(model).setActiveRootURL(root);
            std::unique_ptr<QWidget> warm(makePage(context, nullptr));
            warm->resize(width, height);
            warm->show();
            QCoreApplication::processEvents();
            stage(model).setActiveRootURL(std::nullopt);
        }
        // An empty page painted every frame: the machine's own share.
        std::unique_ptr<QWidget> blank = std::make_unique<QWidget>();
        blank->resize(width, height);
        blank->show();
        page = blank.get();
        frames.start();
        const auto pause = [](double seconds) {
            return [start = Steady::now(), seconds] { return since(start) > seconds; };
        };
        step("idle, 3 s (reference)", [] {}, pause(3), true);
        blank.reset();
        page = nullptr;
        std::unique_ptr<QWidget> shown;
        BrowseTable* table = nullptr;
        auto& session = *model.session();
        const auto computing = [&] {
            for (const auto& node : session.nodes())
                if (node.isComputing()) return true;
            return false;
        };
        // Made as a window of its own here; the application makes it inside
        // the main window, within the page-switch budget. The opening a user
        // meets, with the page shown, is measured at the end.
        step("page made, listing 100,000", [&] {
            stage(model).setActiveRootURL(root);
            session.open(root);
            shown.reset(makePage(context, nullptr));
            shown->resize(width, height);
            shown->show();
            page = shown.get();
            table = shown->findChild<BrowseTable*>();
        }, [&] { return session.listing() == tessik::ScanSession::Listing::listed && table->tableModel()->rowCount() > 0; },
           true);
        std::printf("  %d rows, %s\n", table->tableModel()->rowCount(), computing() ? "totals arriving" : "all totals in");

        QHeaderView* header = table->horizontalHeader();
        const auto click = [&](int section) {
            const QPoint at(header->sectionViewportPosition(section) + 10, header->height() / 2);
            // A header click as the user makes it: press and release on the section.
            QMouseEvent press(QEvent::MouseButtonPress, at, header->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, header->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(header->viewport(), &press);
            QCoreApplication::sendEvent(header->viewport(), &release);
        };
        step("sort by name, totals arriving", [&] { click(0); }, pause(0.5));
        step("sort by size, totals arriving", [&] { click(1); }, pause(0.5));
        step("size again (other way)", [&] { click(1); }, pause(0.5));
        step("size again, totals arriving", [&] { click(1); }, pause(0.3));
        step("rest of the totals", [] {}, [&] { return !computing(); });
        std::printf("  largest first: %s\n", table->tableModel()->index(0, 0).data().toString().toUtf8().constData());

        // Top to bottom a page at a time, each page painted before the next.
        frames.stop();
        bool bottom = false;
        step("scroll top to bottom", [&] {
            QScrollBar* bar = table->verticalScrollBar();
            bar->setValue(0);
            auto* next = new QTimer(shown.get());
            QObject::connect(next, &QTimer::timeout, [&, bar, next] {
                frame.measure([&] {
                    bar->setValue(bar->value() + bar->pageStep());
                    shown->repaint();
                });
                if (bar->value() >= bar->maximum()) {
                    next->stop();
                    bottom = true;
                }
            });
            next->start(0);
        }, [&] { return bottom; });
        frames.start();
        step("sort by name at the bottom", [&] { click(0); }, pause(0.5));
        step("sort by size", [&] { click(1); }, pause(0.5));
        // Into a subfolder and back up to the 100,000 by its crumb, as a user
        // opens a folder from the page: the listing replaces 100,000 rows
        // twice (the subfolder's totals are remembered, so they come at once).
        const auto listed = [&](int rows) {
            return [&, rows] {
                return session.listing() == tessik::ScanSession::Listing::listed &&
                       table->tableModel()->rowCount() == rows;
            };
        };
        step("open a subfolder", [&] { session.open(root.appending("folder 0", true)); }, listed(9));
        step("open the 100,000 by its crumb", [&] {
            if (auto* crumb = shown->findChild<QAbstractButton*>(QStringLiteral("browse.crumb.0"))) crumb->click();
        }, listed(kFiles + kFolders));
        step("totals of the 100,000 again", [] {}, [&] { return !computing(); });
        frames.stop();
        page = nullptr;
        shown.reset();
    }
    std::error_code error;
    fs::remove_all(data, error);
    std::printf("%d items: longest GUI-thread gap %.1f ms (GUI-thread CPU %.1f ms), dearest frame %.1f ms "
                "(GUI-thread CPU %.1f ms); reference 16 ms per frame; peak RSS %ld MiB\n",
                kFiles + kFolders, worstGap, worstGapCpu, worstFrame, worstFrameCpu, peakRssMiB());
    return 0;
}
