// The command 0 grid's snapshot menu items against hart-sim: save a snapshot, compare the
// device with it in the plain dialog.
#include "sim_process.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/snapshot_menu.h"
#include "app/target_menu.h"
#include "hart/links/serial_link.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

class TestSnapshotWindow : public QObject {
    Q_OBJECT

private slots:
    // Opens COM3 on hart-sim (revision 7), saves a snapshot through the menu, edits one field in
    // the file and compares. Exactly one row must differ.
    void saveAndCompare()
    {
        if (qEnvironmentVariableIsEmpty("HART_SIM"))
            QSKIP("hart-sim is not available (HART_SIM)");
        QStringList errors;
        const auto previous = app::SetErrorHandler([&errors](QWidget *, const QString &m) { errors << m; });
        // The scope guard restores the handler even when a QVERIFY returns early.
        const auto restore = qScopeGuard([previous] { app::SetErrorHandler(previous); });
        testing::SimProcess sim({"--revision", "7"});
        QVERIFY(!sim.path().isEmpty());
        qputenv("HART_COM3", sim.path().toLocal8Bit());
        // The window is given a SerialLink explicitly, and Button1 opens COM3 on it through
        // HART_COM3.
        app::TForm1 form(std::make_unique<hart::SerialLink>());
        form.find<QPushButton>(QStringLiteral("Button1"))->click();
        QVERIFY(form.link().Active());

        // The items sit in the command 0 grid's menu, after the target items.
        QMenu &menu = form.targetMenu().menu();
        // The save action is found by object name among the children of the target menu.
        QVERIFY(menu.findChild<QAction *>(QStringLiteral("SaveSnapshot")));
        QCOMPARE(form.snapshotMenu().saveAction()->text(), QStringLiteral("保存设备配置快照…"));
        QCOMPARE(form.snapshotMenu().compareAction()->text(), QStringLiteral("与快照比较…"));

        QTemporaryDir dir;
        const QString file = dir.filePath("snapshot.json");
        // The file prompt is replaced so that no dialog opens. Save and compare both get the same
        // path, whatever the flag says.
        form.snapshotMenu().askFile = [&file](bool) { return file; };
        form.snapshotMenu().saveAction()->trigger();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QJsonObject document = QJsonDocument::fromJson(in.readAll()).object();
        in.close();
        QCOMPARE(document["kind"].toString(), QStringLiteral("hart-cli configuration snapshot"));

        // The file says damping 9 s: the device differs in that one field.
        QJsonArray commands = document["commands"].toArray();
        // toObject() returns copies, so each level is edited and written back: damping into
        // fields, fields into the command, the command into the array.
        for (int i = 0; i < commands.size(); ++i)
            if (commands[i].toObject()["command"].toInt() == 15) {
                QJsonObject command = commands[i].toObject();
                QJsonObject fields = command["fields"].toObject();
                QJsonObject damping = fields["damping"].toObject();
                // Only command 15's damping changes, so one difference is expected.
                damping["value"] = 9;
                fields["damping"] = damping;
                command["fields"] = fields;
                commands[i] = command;
            }
        document["commands"] = commands;
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(document).toJson());
        out.close();

        form.snapshotMenu().compareAction()->trigger();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QDialog *dialog = nullptr;
        // The compare dialog is found among the top-level widgets by its object name.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("SnapshotComparison"))
                dialog = qobject_cast<QDialog *>(widget);
        QVERIFY(dialog);
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("SnapshotCompareTable"));
        // More than 20 rows shows the whole snapshot was compared, not just the changed field.
        QVERIFY(table && table->rowCount() > 20);
        QStringList changed;
        // Rows whose fourth column says "不同" are collected as "name: file value / device value".
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 3)->text() == QStringLiteral("不同"))
                changed << table->item(row, 0)->text() + ": " + table->item(row, 1)->text() + " / " + table->item(row, 2)->text();
        // The file holds 9 s, the device still 0.5 s.
        QCOMPARE(changed, QStringList{QStringLiteral("15.damping: 9 s / 0.5 s")});
        dialog->close();
        // The simulator must stop with exit code 0.
        QCOMPARE(sim.stop(), 0);
    }
};

QTEST_MAIN(TestSnapshotWindow)
#include "tst_snapshot_window.moc"
