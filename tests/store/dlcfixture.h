/*
 * Builds in memory a zip package whose manifest, archive and grant agree with each other, so that
 * a test can upset one of them on purpose. build() serialises the manifest first, packs it with
 * the files, and then derives the grant, which needs the finished zip for its size and hash. An
 * edit of the manifest or the archive therefore flows into the grant's hashes, while an edit of
 * the grant leaves the zip as it is.
 */
#pragma once

#include "platform/sha256.h"
#include "tests/support/zipfixturebuilder.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// A DLC package and the download grant that matches it. Tests change the
// members (or edit the manifest, the archive or the grant) before build().
struct DlcPackageFixture
{
    QString packId = QStringLiteral("starter-pack");
    QJsonValue version = QStringLiteral("1.2.0");
    // The pack's files, also declared in the manifest.
    QList<QPair<QByteArray, QByteArray>> files{
        {"missions/first.json", "{\"mission\":\"first\"}\n"},
        {"maps/grid.txt", "grid layout\n"},
    };
    std::function<void(QJsonObject &)> editManifest;
    // Replaces the serialised manifest when not null.
    QByteArray rawManifest;
    // Adds entries after "pack.json" and the files.
    std::function<void(ZipFixtureBuilder &)> editArchive;
    // Leaves "pack.json" out of the archive.
    bool omitManifest = false;
    std::function<void(QJsonObject &)> editGrant;

    QJsonObject manifest() const
    {
        QJsonArray declared;
        for (const auto &[path, data] : files)
            declared.append(QJsonObject{{QStringLiteral("path"), QString::fromUtf8(path)},
                                        {QStringLiteral("sha256"), QString::fromLatin1(Sha256::hashHex(data))},
                                        {QStringLiteral("bytes"), data.size()}});
        // The one mission points at the first declared file. With no files it names "pack.json"
        // instead, so the entry is never blank and files.first() is not called on an empty list.
        QJsonObject manifest{{QStringLiteral("schemaVersion"), 1},
                             {QStringLiteral("packId"), packId},
                             {QStringLiteral("contentVersion"), version},
                             {QStringLiteral("files"), declared},
                             {QStringLiteral("missions"),
                              QJsonArray{QJsonObject{{QStringLiteral("file"),
                                                      files.isEmpty() ? QStringLiteral("pack.json")
                                                                      : QString::fromUtf8(files.first().first)}}}}};
        if (editManifest)
            editManifest(manifest);
        return manifest;
    }

    QByteArray manifestBytes() const
    {
        // The test is isNull(), not isEmpty(): an empty but non-null array replaces the manifest
        // with zero bytes.
        return rawManifest.isNull() ? QJsonDocument(manifest()).toJson(QJsonDocument::Compact) : rawManifest;
    }

    struct Built
    {
        QByteArray zip;
        QJsonObject grant;
    };

    Built build() const
    {
        ZipFixtureBuilder builder;
        // Computed even when omitManifest is set, so the grant still carries the hash of the
        // manifest that was left out of the zip.
        const QByteArray manifestData = manifestBytes();
        if (!omitManifest)
            builder.addFile("pack.json", manifestData);
        for (const auto &[path, data] : files)
            builder.addFile(path, data);
        if (editArchive)
            editArchive(builder);
        Built built;
        built.zip = builder.build();
        built.grant = QJsonObject{{QStringLiteral("packId"), packId},
                                  {QStringLiteral("version"), version},
                                  {QStringLiteral("packageSize"), built.zip.size()},
                                  {QStringLiteral("packageHash"), QString::fromLatin1(Sha256::hashHex(built.zip))},
                                  {QStringLiteral("manifestHash"), QString::fromLatin1(Sha256::hashHex(manifestData))}};
        if (editGrant)
            editGrant(built.grant);
        return built;
    }
};
