// The trend's points: a day of 1 s rounds kept, decimated for drawing without losing a peak.
#include "trend/trend_store.h"

#include <QtTest>

#include <cmath>

using trend::Quantity;
using trend::TrendStore;

class TestTrendStore : public QObject {
    Q_OBJECT
private slots:
    void dayOfRoundsDecimated();
    void fewPointsDrawnAsTheyAre();
    void oldestGiveWay();
};

namespace {

constexpr qint64 kStart = 1'700'000'000'000;

TrendStore::Point At(qint64 second, float pv, bool noReply = false)
{
    return {kStart + second * 1000, {pv, 4 + pv / 10, pv}, noReply, 0};
}

} // namespace

void TestTrendStore::dayOfRoundsDecimated()
{
    TrendStore store;
    constexpr qint64 kDay = 24 * 3600;
    for (qint64 s = 0; s < kDay; ++s) {
        // A slow sine, one spike and one dip, and a no reply (no values) each hour.
        float pv = 50 + 10 * std::sin(float(s) / 3000.0f);
        if (s == 40000)
            pv = 500;
        if (s == 60001)
            pv = -300;
        const bool gap = s % 3600 == 0;
        store.add(gap ? TrendStore::Point{kStart + s * 1000, {NAN, NAN, NAN}, true, 0} : At(s, pv));
    }
    QCOMPARE(store.size(), std::size_t(kDay));
    const QList<QPointF> points = store.decimated(Quantity::Pv, kStart, kStart + (kDay - 1) * 1000, 1000);
    QVERIFY(points.size() <= 2000);
    QVERIFY(points.size() >= 1900);
    double top = -1e9, bottom = 1e9;
    for (qsizetype i = 0; i < points.size(); ++i) {
        QVERIFY(std::isfinite(points[i].y()));
        if (i > 0)
            QVERIFY(points[i].x() >= points[i - 1].x()); // in time order
        top = std::max(top, points[i].y());
        bottom = std::min(bottom, points[i].y());
    }
    QCOMPARE(top, 500.0);     // the spike survives
    QCOMPARE(bottom, -300.0); // and the dip
    const hart::RunningFigures &f = store.figures(Quantity::Pv);
    QCOMPARE(f.max, 500.0);
    QCOMPARE(f.min, -300.0);
    QCOMPARE(f.n, kDay - 24); // the no replies count in none
}

void TestTrendStore::fewPointsDrawnAsTheyAre()
{
    TrendStore store;
    for (int s = 0; s < 10; ++s)
        store.add(At(s, float(s)));
    const QList<QPointF> all = store.decimated(Quantity::Current, kStart, kStart + 9000, 1000);
    QCOMPARE(all.size(), 10);
    QCOMPARE(all[3], QPointF(double(kStart + 3000), double(4 + 3.0f / 10)));
    // A window of time takes the points inside it.
    QCOMPARE(store.decimated(Quantity::Pv, kStart + 2000, kStart + 4000, 1000).size(), 3);
}

void TestTrendStore::oldestGiveWay()
{
    TrendStore store(5);
    for (int s = 0; s < 8; ++s)
        store.add(At(s, float(s)));
    QCOMPARE(store.size(), std::size_t(5));
    QCOMPARE(store.points().front().ms, kStart + 3000);
    QCOMPARE(store.figures(Quantity::Pv).max, 7.0);
}

QTEST_MAIN(TestTrendStore)
#include "tst_trend_store.moc"
