// Finds and loads hart-tool's plugins (the trend window, the HART-IP link), each the first time
// it is needed, so that the libraries behind them stay out of the process until then.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace app {

// Where one plugin is looked for, in this order: the file named by the environment variable,
// the file next to the program (the build tree), then the installed library folder.
struct PluginPlace {
    const char *variable;  // "HART_TREND_PLUGIN"
    QString fileName;      // "libhart-trend.so"
    QString notFound;      // the message's start when no candidate exists
    QStringList Candidates() const;
};

// The plugin's root object, loaded for the rest of the run; nullptr with `error` set when none
// of the candidates loads. `loadedFrom` gets the file's absolute path.
QObject *LoadPlugin(const PluginPlace &place, QString &error, QString *loadedFrom = nullptr);

// The plugin's entry as interface T (declared with Q_DECLARE_INTERFACE), or nullptr with `error`.
template <class T>
T *LoadPluginEntry(const PluginPlace &place, QString &error, QString *loadedFrom = nullptr)
{
    QObject *root = LoadPlugin(place, error, loadedFrom);
    T *entry = qobject_cast<T *>(root);
    if (root && !entry)
        error = place.notFound + place.fileName;
    return entry;
}

} // namespace app
