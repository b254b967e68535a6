// The trend window's plugin interface: hart-tool loads the library that implements it (and Qt
// Charts with it) only the first time a trend opens.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtPlugin>

#include <limits>

class QWidget;

namespace trend {

// One round of polling: loop current, PV and percent of range (NaN when the round gave none).
struct Sample {
    QDateTime time;
    double pv = std::numeric_limits<double>::quiet_NaN();
    double current = std::numeric_limits<double>::quiet_NaN();
    double percent = std::numeric_limits<double>::quiet_NaN();
    QString pvUnit;       // the unit symbol the reply named ("kPa"), else its code
    bool noReply = false; // an exchange of the round got no reply (or a refusal)
    int status = 0;       // device status bits of the round's replies, OR'ed
    QString reason;       // why values are missing, "" when none are
};

// What the trend window asks of the poller behind it.
class Host {
public:
    virtual ~Host() = default;
    virtual void setInterval(int ms) = 0; // from the end of one round to the start of the next
    virtual void setPaused(bool paused) = 0;
    virtual void trendClosed() = 0;       // stop polling; the window deletes itself
};

// The trend window.
class Display {
public:
    virtual ~Display() = default;
    virtual QWidget *widget() = 0;
    virtual void add(const Sample &sample) = 0;
    // The poller stopped on its own (the port closed): the window says so.
    virtual void stopped(const QString &why) = 0;
};

// The plugin's entry: makes the one trend window, a top-level window owned by `parent`.
class Factory {
public:
    virtual ~Factory() = default;
    virtual Display *create(Host &host, QWidget *parent) = 0;
};

} // namespace trend

#define HART_TREND_FACTORY_IID "org.example.HartTool.TrendFactory/1"
Q_DECLARE_INTERFACE(trend::Factory, HART_TREND_FACTORY_IID)
