/*
 * Runs the npm PBN parser under node and turns the JSON lines it prints into tag objects.
 * ParsePbnTags launches the script that PbnParserInstalled looks for, so callers check that first.
 */
#include "PbnParser.h"

#include "support/TestHarness.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace tmtest {

namespace {

QString parserScript() {
    return sourceDir() + "/build/tools/node_modules/pbn/bin/pbn.js";
}

} // namespace

bool PbnParserInstalled() {
    return !QStandardPaths::findExecutable("node").isEmpty() && QFile::exists(parserScript());
}

std::optional<std::vector<QJsonObject>> ParsePbnTags(const QString& path, QString* error) {
    QString input = path;
    if (path.endsWith(".pbn")) {
        input = path + ".parser";
        QFile original(path);
        QFile copy(input);
        if (!original.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly))
            return std::nullopt;
        // Both files close at the end of this block, so the copy is flushed to disk before node
        // opens it, and the exported file itself stays unchanged.
        copy.write("% PBN 2.1\r\n" + original.readAll());
    }
    QProcess node;
    node.start(QStandardPaths::findExecutable("node"), {parserScript(), input});
    node.waitForFinished(60000);
    if (node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        *error = QString::fromUtf8(node.readAllStandardError());
        return std::nullopt;
    }
    std::vector<QJsonObject> tags;
    for (const QByteArray& line : node.readAllStandardOutput().split('\n')) {
        // A line that is not a JSON object parses to an empty one, has no "tag" type and is
        // dropped.
        const QJsonObject item = QJsonDocument::fromJson(line).object();
        if (item.value("type").toString() == "tag")
            tags.push_back(item);
    }
    return tags;
}

} // namespace tmtest
