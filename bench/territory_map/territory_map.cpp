// Times the territory map in a 520 x 520 square, as the overview's map card
// shows it: the shapes and the picture (fills, borders, labels; at device
// pixel ratios 1 and 2), both made on a worker in the application, and the
// GUI thread's part, the map widget's paint of the finished picture.
// Usage: territory_map [repetitions]

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "realms/seeded_generator.h"
#include "scan/work_executor.h"
#include "screens/territories/territory_map_geometry.h"
#include "screens/territories/territory_map_painter.h"
#include "screens/territories/territory_map_view.h"
#include "ui/look.h"

using namespace varneth;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<tessik::RealmSummary> realms(int count) {
    std::vector<tessik::RealmSummary> list;
    tessik::SeededGenerator sizes(2024);
    for (int i = 0; i < count; ++i) {
        tessik::RealmSummary s;
        s.path = "/home/user/realm-" + std::to_string(i);
        s.displayName = "realm-" + std::to_string(i);
        s.totalBytes = static_cast<int64_t>(sizes.random(uint64_t{200} << 30));
        list.push_back(s);
    }
    return list;
}

// Runs each job at once on the posting thread; results come back through the event loop.
class InlineExecutor final : public tessik::WorkExecutor {
public:
    void post(std::function<void()> job) override { job(); }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
    double median = 0, worst = 0;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const double side = 520;
    std::printf("territory map, %g x %g, %d repetitions (ms; median / worst)\n", side, side, repetitions);
    std::printf("%7s %20s %20s %20s %20s\n", "realms", "shapes (worker)", "picture dpr 1 (w)",
                "picture dpr 2 (w)", "GUI paint");
    for (int count : {1, 5, 20}) {
        const auto summaries = realms(count);
        std::vector<double> compute, draw1, draw2, widget;
        TerritoryMapGeometry::Geometry geometry;
        for (int r = 0; r < repetitions; ++r) {
            auto t0 = Clock::now();
            geometry = TerritoryMapGeometry::compute(summaries);
            compute.push_back(ms(Clock::now() - t0));
        }
        for (double dpr : {1.0, 2.0}) {
            QImage image(static_cast<int>(side * dpr), static_cast<int>(side * dpr), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            for (int r = 0; r < repetitions; ++r) {
                image.fill(Qt::transparent);
                auto t0 = Clock::now();
                {
                    QPainter painter(&image);
                    paintTerritoryMap(painter, side, geometry, summaries, currentLook());
                }
                (dpr == 1.0 ? draw1 : draw2).push_back(ms(Clock::now() - t0));
            }
        }
        // The widget's own paint event once shapes and picture are made.
        TerritoryMapView view(std::make_shared<InlineExecutor>());
        view.resize(int(side), int(side));
        view.setSummaries(summaries);
        QImage target(static_cast<int>(side), static_cast<int>(side), QImage::Format_ARGB32_Premultiplied);
        for (int round = 0; round < 3 && !view.pictureIsCurrent(); ++round) {
            view.render(&target);
            QApplication::processEvents();
        }
        if (!view.pictureIsCurrent()) {
            std::fprintf(stderr, "the map's picture was not made\n");
            return 1;
        }
        for (int r = 0; r < repetitions; ++r) {
            target.fill(Qt::transparent);
            auto t0 = Clock::now();
            view.render(&target);
            widget.push_back(ms(Clock::now() - t0));
        }
        auto c = stats(compute), d1 = stats(draw1), d2 = stats(draw2), w = stats(widget);
        std::printf("%7d %9.2f / %8.2f %9.2f / %8.2f %9.2f / %8.2f %9.2f / %8.2f\n", count, c.median, c.worst,
                    d1.median, d1.worst, d2.median, d2.worst, w.median, w.worst);
    }
    return 0;
}
