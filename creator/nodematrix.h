#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

// Turns a glTF node "matrix" into translation, rotation (x, y, z, w) and
// scale, refusing every matrix these three cannot represent closely enough:
// perspective terms, singular axes, shear, reflection, and anything that does
// not recompose within a relative tolerance of 1e-5. On failure error holds
// the message and the lists are untouched.
bool decomposeNodeMatrix(const QJsonValue &matrix, QList<float> &translation, QList<float> &rotation,
                         QList<float> &scale, QString &error);
