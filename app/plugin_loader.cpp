/*
 * Looks for a plugin in a fixed order of candidate files and returns the root object of the first
 * one that loads, keeping the error from the last one that failed.
 */
#include "app/plugin_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace app {

QStringList PluginPlace::Candidates() const
{
    QStringList files;
    if (const QString forced = qEnvironmentVariable(variable); !forced.isEmpty())
        files << forced;
    const QDir program(QCoreApplication::applicationDirPath());
    files << program.filePath(fileName) << program.filePath(QStringLiteral(HART_PLUGINS_FROM_BIN "/") + fileName);
    return files;
}

QObject *LoadPlugin(const PluginPlace &place, QString &error, QString *loadedFrom)
{
    const QStringList candidates = place.Candidates();
    for (const QString &file : candidates) {
        if (!QFileInfo::exists(file))
            continue;
        QPluginLoader loader(file);
        // A candidate that exists but fails to load leaves its error behind, and the search goes
        // on to the next candidate.
        if (QObject *root = loader.instance()) { // stays loaded for the rest of the run
            if (loadedFrom)
                *loadedFrom = QFileInfo(file).absoluteFilePath();
            return root;
        }
        error = loader.errorString();
    }
    // The error from a failed load is kept; if none was set, the message lists every path that was
    // tried.
    if (error.isEmpty())
        error = place.notFound + candidates.join(QStringLiteral(", "));
    return nullptr;
}

} // namespace app
