#pragma once

#include "platform/dataprotection.h"

#include <QByteArray>
#include <QByteArrayView>

// Seals small secrets for the settings file: the blob of the user-scope data
// protection, as standard Base64 text with padding. Both directions give an
// empty result for an empty input and on every failure, so a caller never
// stores or reads anything half-sealed. No state besides the protection's key
// folder and entropy; safe on any thread.
QByteArray protectSessionData(QByteArrayView plain);
QByteArray unprotectSessionData(QByteArrayView text);

// The same with a given protection (another key folder or entropy).
QByteArray protectSessionData(QByteArrayView plain, const DataProtection &protection);
QByteArray unprotectSessionData(QByteArrayView text, const DataProtection &protection);
