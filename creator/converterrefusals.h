#pragma once

#include <QByteArray>
#include <QString>

// The converter refuses a model with one JSON line: a code, an English
// message and, where the refusal is about something in the model, a detail
// (a part's name, a material property, a size in metres). The creator reads
// the refusal as the launcher's own sentence for the code, with the detail as
// its value, so every language pack can say it; a sentence never carries the
// converter's or the model library's English text.
//
// The sentence for the refusal in the converter's log; empty when the log
// holds no refusal line, or one whose code has no sentence of its own.
QString converterRefusalMessage(const QByteArray &log);
