#pragma once

#include <QByteArray>
#include <QList>

// Writes FBX 7.4 documents, as text or in the binary form (arrays stored
// plain or zlib-compressed), from a tree of nodes built in code. Tests use it
// to make small models and damaged copies of them; no file of another program
// is involved.
namespace FbxWriter {

struct Value
{
    enum class Kind { Int32, Int64, Double, String, ObjectName, Int32Array, DoubleArray };
    Kind kind = Kind::Int32;
    qint64 integer = 0;
    double number = 0;
    QByteArray text;     // String; the name of an ObjectName
    QByteArray category; // the class of an ObjectName ("Geometry", "Model", …)
    QList<qint32> ints;
    QList<double> doubles;

    // Damage for tests: an element count written in place of the real one,
    // and a compressed array whose stored bytes are garbled.
    qint64 declaredCount = -1;
    bool garbleCompressed = false;

    static Value int32(qint32 v);
    static Value int64(qint64 v);
    static Value real(double v);
    static Value string(const QByteArray &v);
    // "Geometry::Body" as text, "Body\0\x01Geometry" in binary.
    static Value objectName(const QByteArray &category, const QByteArray &name);
    static Value intArray(const QList<qint32> &v);
    static Value doubleArray(const QList<double> &v);
};

struct Node
{
    QByteArray name;
    QList<Value> values;
    QList<Node> children;

    Node &add(const Node &child)
    {
        children.append(child);
        return children.last();
    }
    // The first child of that name, or null.
    Node *child(const QByteArray &childName);
};

Node node(const QByteArray &name, const QList<Value> &values = {}, const QList<Node> &children = {});
// One entry of a "Properties70" block: P: name, type, label, flags, values…
Node property(const QByteArray &name, const QByteArray &type, const QByteArray &label, const QByteArray &flags,
              const QList<Value> &values);

enum class Encoding { Text, Binary, BinaryCompressed };

QByteArray write(const QList<Node> &document, Encoding encoding);

} // namespace FbxWriter
