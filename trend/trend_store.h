// The trend's points: every round kept for days in compact form, and decimated for drawing.
#pragma once

#include "hart/engine/polling.h"

#include <QList>
#include <QPointF>

#include <array>
#include <cstdint>
#include <deque>

namespace trend {

// The three quantities a trend shows, in the order of their axes.
enum class Quantity { Pv, Current, Percent };
inline constexpr int kQuantities = 3;

class TrendStore {
public:
    struct Point {
        qint64 ms;                   // wall-clock time, ms since the epoch
        std::array<float, kQuantities> values;
        bool noReply;
        std::uint8_t status;
    };

    // Eight days of 1 s rounds; older points give way to newer ones.
    explicit TrendStore(std::size_t capacity = 8 * 24 * 3600) : m_capacity(capacity) {}

    void add(const Point &point);
    void clear();
    std::size_t size() const { return m_points.size(); }
    const std::deque<Point> &points() const { return m_points; }
    // Last, min, max and mean of every round since the trend opened.
    const hart::RunningFigures &figures(Quantity q) const { return m_figures[std::size_t(q)]; }

    // The quantity's points from `fromMs` to `toMs` as at most about 2 x `buckets` points: each
    // time bucket gives its lowest and highest value in time order, so that peaks survive.
    // Rounds without a value are left out.
    QList<QPointF> decimated(Quantity q, qint64 fromMs, qint64 toMs, int buckets) const;

private:
    std::size_t m_capacity;
    std::deque<Point> m_points;
    std::array<hart::RunningFigures, kQuantities> m_figures;
};

} // namespace trend
