#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Checks of a device profile's simulation parameters ("simulation": entries
// {key, type, value}, the value always as text) against its resolved device
// template. Pure functions: the template and the entries are never changed,
// and only the first failure is reported.

// Checks entries against deviceTemplate. normalized, when given, is emptied
// first and receives the accepted {key, type, value} list on success only.
// error receives the first failure's message and is untouched on success.
bool validateDeviceParameters(const QJsonObject &deviceTemplate, const QJsonArray &entries, QJsonArray *normalized,
                              QString &error);

// Checks one value text against one template parameter.
bool validateDeviceParameterValue(const QJsonObject &parameter, const QString &value, QString &error);

// Evaluates the template's "rules" against a list of entries (missing entries
// read as the empty text; template defaults are not filled in).
bool validateDeviceParameterRules(const QJsonObject &deviceTemplate, const QJsonArray &entries, QString &error);

// The first template parameter whose "key" equals key, or an empty object.
QJsonObject findTemplateParameter(const QJsonObject &deviceTemplate, const QString &key);

// True when some option of the parameter has the value text.
bool hasTemplateOption(const QJsonObject &parameter, const QString &text);

// The "value" of the first entry whose "key" equals key, or an empty text.
QString parameterEntryValue(const QJsonArray &entries, const QString &key);

// Reads a number from text: no surrounding blanks, locale-independent, finite,
// within [minimum, maximum]; with wholeOnly an integer without leading zeros
// or plus sign. The number goes to *value on success.
bool parseNumberText(const QString &text, double minimum, double maximum, bool wholeOnly, double *value = nullptr);
