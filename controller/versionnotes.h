#pragma once

#include <QByteArray>
#include <QVariantList>

// The version notes of a reply body: one row per element of
// "data"."updateDocuments" with the texts "version", "title", "time" and
// "description" exactly as sent (empty for a member that is not a string).
// Any other body gives an empty list.
QVariantList parseVersionNotes(const QByteArray &body);
