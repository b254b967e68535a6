/*
 * Keeps a bounded deque of Points in arrival order, with running figures for each quantity. It
 * also reduces a time window to a low and high pair per bucket for plotting. decimated
 * binary-searches the deque by ms, so points must be added in ascending time.
 */
#include "trend/trend_store.h"

#include <algorithm>
#include <cmath>

namespace trend {

void TrendStore::add(const Point &point)
{
    // When full, the oldest point goes; the running figures are not reduced and still count every
    // point added since the last clear.
    if (m_points.size() >= m_capacity)
        m_points.pop_front();
    m_points.push_back(point);
    for (int q = 0; q < kQuantities; ++q)
        m_figures[std::size_t(q)].add(double(point.values[std::size_t(q)]));
}

void TrendStore::clear()
{
    m_points.clear();
    // Resets the running figures along with the points.
    m_figures = {};
}

QList<QPointF> TrendStore::decimated(Quantity q, qint64 fromMs, qint64 toMs, int buckets) const
{
    const auto index = std::size_t(q);
    // These two searches select the points whose ms lie in the closed range [fromMs, toMs].
    auto first = std::lower_bound(m_points.begin(), m_points.end(), fromMs,
                                  [](const Point &p, qint64 ms) { return p.ms < ms; });
    auto last = std::upper_bound(first, m_points.end(), toMs, [](qint64 ms, const Point &p) { return ms < p.ms; });
    QList<QPointF> out;
    const auto count = std::distance(first, last);
    // Few points, or an empty or reversed span: the finite points are returned as they are.
    if (count <= 2 * buckets || toMs <= fromMs) {
        out.reserve(count);
        for (auto p = first; p != last; ++p)
            if (std::isfinite(p->values[index]))
                out.append(QPointF(double(p->ms), double(p->values[index])));
        return out;
    }
    out.reserve(2 * buckets);
    // Example: a span from 0 to 10000 ms with 1000 buckets gives 10 ms buckets, so bucket 0 ends
    // before 10.
    const double width = double(toMs - fromMs) / buckets;
    auto p = first;
    for (int b = 0; b < buckets && p != last; ++b) {
        // The last bucket ends at toMs + 1 so that a point exactly at toMs is included; ceil keeps
        // bucket edges on whole milliseconds.
        const qint64 end = b + 1 == buckets ? toMs + 1 : fromMs + qint64(std::ceil(width * (b + 1)));
        const Point *low = nullptr, *high = nullptr;
        for (; p != last && p->ms < end; ++p) {
            const float v = p->values[index];
            if (!std::isfinite(v))
                continue;
            if (!low || v < low->values[index])
                low = &*p;
            if (!high || v > high->values[index])
                high = &*p;
        }
        // A bucket with no finite value adds nothing.
        if (!low)
            continue;
        // Low and high are emitted in time order; a single point when both are the same point.
        const Point *a = low->ms <= high->ms ? low : high, *z = a == low ? high : low;
        out.append(QPointF(double(a->ms), double(a->values[index])));
        if (z != a)
            out.append(QPointF(double(z->ms), double(z->values[index])));
    }
    return out;
}

} // namespace trend
