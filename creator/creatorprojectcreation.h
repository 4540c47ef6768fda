#pragma once

#include <QString>
#include <QVariantList>

// Creation of a new creator project (workspace) with its three files filled
// from the chosen device template, and where projects live.

struct CreatorProjectRequest
{
    QString projectsRoot;       // empty or blank: creatorProjectsRoot()
    QString creatorId;
    QString creatorNamespace;
    QString policyVersion;
    QString minimumGameVersion; // the creator tool passes "1.1.29"
    QString modId;
    QString displayName;
    QString description;
    QString version;
    QString deviceKind;
    QString categoryId;
    // The template catalogue entries the platform lists for the creator; at
    // least "categoryId" and "deviceKind" of each are read.
    QVariantList categoryCatalog;
};

struct CreatorProjectResult
{
    bool created = false;
    QString message;      // empty on success
    // The project folder: set on success, and when a project with the same
    // Mod ID already exists (the caller then reopens it).
    QString projectPath;
};

// Minimum game version that the creator tool writes into new projects.
inline constexpr const char *CreatorMinimumGameVersion = "1.1.29";

// "CreatorProjects" in the user's local application data folder; not created.
QString creatorProjectsRoot();

// The folder name of a Mod ID: characters outside [a-z0-9.-] become "-",
// hyphen runs collapse, at most 96 characters.
QString projectFolderName(const QString &modId);
