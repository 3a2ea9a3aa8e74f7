// Times one draw of the territory map on the GUI thread once its shapes are
// computed: fills, borders and labels into a 520 x 520 square, as the
// overview's map card shows it, at device pixel ratios 1 and 2. The shapes'
// own computation (done on a worker thread in the application) is timed apart.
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
#include "screens/territories/territory_map_geometry.h"
#include "screens/territories/territory_map_painter.h"
#include "screens/territories/territory_map_view.h"
#include "shell/look.h"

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
    std::printf("%7s %20s %20s %20s %20s\n", "realms", "shapes (worker)", "draw dpr 1", "draw dpr 2",
                "widget render");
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
        // Through the widget's own paint event (no executor: shapes computed at once).
        TerritoryMapView view(nullptr);
        view.resize(int(side), int(side));
        view.setSummaries(summaries);
        QImage target(static_cast<int>(side), static_cast<int>(side), QImage::Format_ARGB32_Premultiplied);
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
