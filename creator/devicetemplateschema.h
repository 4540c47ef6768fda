#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// The device template document: one JSON object per official device kind in
// "creator-device-templates" beside the program, and the schema check that
// every document must pass before the catalogue accepts it.

// One row of the official kinds: the template id, the device kind it belongs
// to, and the suffix of its simulation component id after "calder.builtin.".
struct OfficialTemplateKind
{
    QString templateId;
    QString deviceKind;
    QString componentSuffix;
};

// The six kinds the creator offers, in a fixed order.
const QList<OfficialTemplateKind> &officialTemplateKinds();

// The five use subclasses of the load-building kind.
const QStringList &loadBuildingUseSubclasses();

// True for the kinds with wiring layouts: voltage and current transformers
// and circuit breakers.
bool hasWiringLayouts(const QString &templateId);

// Versions a profile may carry: 1 and 3 for every kind, 2 only for the kinds
// with wiring layouts.
bool isSupportedTemplateVersion(const QString &templateId, qint64 version);

// A JSON string without surrounding white space, at most maximumLength UTF-16
// code units and free of control characters; empty only when allowed.
bool isCleanTemplateText(const QJsonValue &value, int maximumLength, bool mayBeEmpty);

// Checks one parsed template document. True when it satisfies the format;
// otherwise false with the message of the first rule broken.
bool validateDeviceTemplate(const QJsonObject &document, QString &message);
