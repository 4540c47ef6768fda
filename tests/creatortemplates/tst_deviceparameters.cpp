// Simulation parameters of a device profile against its template: entry
// shape, value rules per type and control, required parameters and the
// rules that tie values together.

#include "templatefixtures.h"

#include "creator/deviceparameters.h"

#include <QtTest>

using namespace TemplateFixtures;

namespace {

// The value is text for every type, so a number is passed as "110" and a switch as "true".
QJsonObject entry(const QString &key, const QString &value, const QString &type)
{
    return QJsonObject{ { "key", key }, { "value", value }, { "type", type } };
}

// The breaker's defaults as a valid simulation list.
QJsonArray breakerEntries()
{
    // The positions matter: refusesBrokenLists_data() replaces entries by index and expects that
    // index in the messages, so reordering this list means updating those rows.
    return QJsonArray{ entry("ratedVoltageKv", "110", "float"), entry("medium", "SF6", "string"),
                       entry("densityMonitor", "true", "bool"), entry("openingMs", "30", "int"),
                       entry("closingMs", "60", "int") };
}

// The bounds go into int and float parameters alone; for other types min and max are ignored. The
// fixed key "k" is the name that the expected messages carry.
QJsonObject valueParameter(const QString &type, const QString &control, double min = 0, double max = 10)
{
    QJsonObject p = parameter("k", type, control, "");
    if (type == "float" || type == "int") {
        p.insert("min", min);
        p.insert("max", max);
    }
    return p;
}

} // namespace

// The slots cover the validator at three depths: a single value, the rules between values, and the
// whole list, which adds entry shape, required parameters and the order of the checks. Number
// parsing is tested separately. None of the tests share state.
class TestDeviceParameters : public QObject
{
    Q_OBJECT

private slots:
    void acceptsAndNormalisesAValidList();
    void refusesBrokenLists_data();
    void refusesBrokenLists();
    void emptiesTheOutputOnFailure();
    void checksOneValue_data();
    void checksOneValue();
    void evaluatesRules_data();
    void evaluatesRules();
    void readsNumbersFromText_data();
    void readsNumbersFromText();
};

void TestDeviceParameters::acceptsAndNormalisesAValidList()
{
    QJsonArray input = breakerEntries();
    // Only the three members survive, in input order; the value stays text.
    QJsonArray reordered{ input.at(4), input.at(0), input.at(1), input.at(2), input.at(3) };
    // The stale element shows that the output is replaced and not appended to.
    QJsonArray normalized{ QStringLiteral("stale") };
    // Success leaves the error text as it was, so a caller has to go by the return value and not
    // by whether the text is empty.
    QString error = QStringLiteral("untouched");
    QVERIFY(validateDeviceParameters(breakerTemplate(), reordered, &normalized, error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(normalized, reordered);

    // Optional parameters may be left out when no rule reads them.
    QJsonArray onlyRequired{ entry("ratedVoltageKv", "220", "float"), entry("medium", "vacuum", "string"),
                             entry("densityMonitor", "false", "bool") };
    // The order rule would fail with openingMs and closingMs left out, so it is removed from the
    // template. The medium is not SF6, so the density monitor may be false. The null output shows
    // that the normalised list is optional.
    QVERIFY2(validateDeviceParameters(patched(breakerTemplate(), "rules.1", removed()), onlyRequired, nullptr, error),
             qPrintable(error));

    // An empty list fits a template without required parameters or rules.
    QVERIFY(validateDeviceParameters(minimalTemplate("arrester"), QJsonArray(), &normalized, error));
    // The list still held the five entries from the first call, so being empty now proves that it
    // was cleared.
    QVERIFY(normalized.isEmpty());
}

void TestDeviceParameters::refusesBrokenLists_data()
{
    QTest::addColumn<QJsonArray>("entries");
    QTest::addColumn<QString>("message");

    const QJsonArray valid = breakerEntries();
    // Each call works on its own copy of the valid list, so a row differs from it in one entry.
    auto with = [&valid](int index, const QJsonValue &value) {
        QJsonArray copy = valid;
        copy.replace(index, value);
        return copy;
    };
    // Each of these numbers would also be refused for not being an object. Getting the message
    // about the count shows that the length is checked before any entry is.
    QJsonArray many;
    for (int i = 0; i < 65; ++i)
        many.append(5);

    QTest::newRow("65 entries before any is looked at") << many << "设备参数不能超过 64 项";
    QTest::newRow("a number as the first entry") << with(0, 7) << "simulation[0] 必须是对象";
    // QJsonObject keeps its keys sorted, so "label" is reported before "unit" although it was
    // added later.
    QTest::newRow("extra members name the smaller one")
        << with(1, patched(patched(valid.at(1).toObject(), "unit", "x"), "label", "y")) << "simulation[1] 包含未知字段：label";
    // This message is shared by a missing type, a value that is not text, an unknown key, a
    // repeated key and a type that differs from the template's. The index is what tells the
    // entries apart.
    QTest::newRow("entry without type") << with(1, patched(valid.at(1).toObject(), "type", removed()))
                                        << "simulation[1] 参数键、类型重复或不属于设备模板";
    QTest::newRow("value as a number") << with(3, patched(valid.at(3).toObject(), "value", 30))
                                       << "simulation[3] 参数键、类型重复或不属于设备模板";
    QTest::newRow("key the template lacks") << with(2, entry("pressure", "1", "float"))
                                            << "simulation[2] 参数键、类型重复或不属于设备模板";
    // The second openingMs takes the place of closingMs at index 4, and the later of the two
    // entries is the one blamed.
    QTest::newRow("key used twice") << with(4, entry("openingMs", "30", "int"))
                                    << "simulation[4] 参数键、类型重复或不属于设备模板";
    // "30" would parse as a float; the declared type still has to equal the template's.
    QTest::newRow("type other than the template's") << with(3, entry("openingMs", "30", "float"))
                                                    << "simulation[3] 参数键、类型重复或不属于设备模板";
    QTest::newRow("value not an option") << with(0, entry("ratedVoltageKv", "66", "float"))
                                         << "设备参数 ratedVoltageKv 必须从模板选项中选择";
    // openingMs and closingMs are missing as well, which would break the order rule. The message
    // about the required parameter shows that required parameters are checked before the rules.
    QTest::newRow("missing required parameter after every entry passed")
        << QJsonArray{ entry("medium", "SF6", "string"), entry("densityMonitor", "true", "bool") }
        << "设备模板缺少必需参数：ratedVoltageKv";
    // The medium is still SF6, and that is what makes the density monitor mandatory.
    QTest::newRow("linkage broken") << with(2, entry("densityMonitor", "false", "bool"))
                                    << "设备参数联动无效：densityMonitor 必须为 true";
    // 61 is greater than the closing time of 60; equal times would satisfy the rule.
    QTest::newRow("order broken") << with(3, entry("openingMs", "61", "int"))
                                  << "设备参数顺序无效：openingMs 必须小于或等于 closingMs";
    // closingMs is optional, so the check for required parameters lets this list through. The rule
    // itself then fails, because a missing side counts as a violation and is not skipped.
    QTest::newRow("order with one side missing")
        << QJsonArray{ valid.at(0), valid.at(1), valid.at(2), valid.at(3) }
        << "设备参数顺序无效：openingMs 必须小于或等于 closingMs";
}

void TestDeviceParameters::refusesBrokenLists()
{
    QFETCH(QJsonArray, entries);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!validateDeviceParameters(breakerTemplate(), entries, nullptr, error));
    QCOMPARE(error, message);
}

void TestDeviceParameters::emptiesTheOutputOnFailure()
{
    QJsonArray normalized{ entry("old", "1", "int") };
    QString error;
    QJsonArray broken = breakerEntries();
    // Every entry is fine on its own and a rule fails at the end, after the entries have been
    // accepted. Nothing from them, nor the old content, may remain in the output.
    broken.replace(2, entry("densityMonitor", "false", "bool"));
    QVERIFY(!validateDeviceParameters(breakerTemplate(), broken, &normalized, error));
    QVERIFY(normalized.isEmpty());
}

void TestDeviceParameters::checksOneValue_data()
{
    QTest::addColumn<QJsonObject>("parameter");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QJsonObject intNumber = valueParameter("int", "number");
    const QJsonObject floatNumber = valueParameter("float", "number", 0.5, 1000);
    const QJsonObject text = valueParameter("string", "text");
    const QJsonObject toggle = valueParameter("bool", "toggle");
    // The empty option is there for the row that shows an empty string being refused even when the
    // template offers it.
    const QJsonObject select = withOptions(valueParameter("string", "select"), { "ABC", "" });
    const QString intRange = "设备参数 k 必须是模板范围 0..10 内的整数";
    const QString floatRange = "设备参数 k 必须是模板范围 0.5..1000 内的有限数值";
    const QString dirty = "设备参数 k 的值为空、过长或包含控制字符";

    QTest::newRow("160 code units") << text << QString(160, 'x') << "";
    QTest::newRow("161 code units") << text << QString(161, 'x') << dirty;
    // Surrounding blanks are refused rather than trimmed, and the ideographic space U+3000 counts
    // as one.
    QTest::newRow("leading blank") << text << " x" << dirty;
    QTest::newRow("trailing ideographic space") << text << QStringLiteral("x\u3000") << dirty;
    QTest::newRow("inner tab") << text << "a\tb" << dirty;
    QTest::newRow("inner line feed") << text << "a\nb" << dirty;
    QTest::newRow("chinese text") << text << "主变压器" << "";
    QTest::newRow("empty string") << text << "" << "设备参数 k 不能为空";
    // An empty number gets the range message of its type, while an empty string has a message of
    // its own.
    QTest::newRow("empty int") << intNumber << "" << intRange;
    QTest::newRow("empty float") << floatNumber << "" << floatRange;
    QTest::newRow("int 10") << intNumber << "10" << "";
    QTest::newRow("int 0") << intNumber << "0" << "";
    QTest::newRow("int -0") << intNumber << "-0" << "";
    // Whole numbers have one accepted spelling: a leading zero, a plus sign, a decimal point or an
    // exponent is refused even when the value, such as 1e1 = 10, lies in the range.
    QTest::newRow("int 010") << intNumber << "010" << intRange;
    QTest::newRow("int +5") << intNumber << "+5" << intRange;
    QTest::newRow("int 5.0") << intNumber << "5.0" << intRange;
    QTest::newRow("int 1e1") << intNumber << "1e1" << intRange;
    QTest::newRow("int 11") << intNumber << "11" << intRange;
    // 1e3 is 1000, exactly the upper bound, so the bounds are inclusive and floats may use an
    // exponent. The next row allows a plus sign, which integers may not have.
    QTest::newRow("float 1e3") << floatNumber << "1e3" << "";
    QTest::newRow("float +7") << floatNumber << "+7" << "";
    QTest::newRow("float 0.5") << floatNumber << "0.5" << "";
    QTest::newRow("float 1000.5") << floatNumber << "1000.5" << floatRange;
    QTest::newRow("float nan") << floatNumber << "nan" << floatRange;
    QTest::newRow("float inf") << floatNumber << "inf" << floatRange;
    // The bounds are printed in general notation, so 0.00001 appears as 1e-05 and 1e15 as 1e+15.
    QTest::newRow("wide range in general notation")
        << valueParameter("float", "number", 0.00001, 1e15) << "2e15" << "设备参数 k 必须是模板范围 1e-05..1e+15 内的有限数值";
    QTest::newRow("bool true") << toggle << "true" << "";
    QTest::newRow("bool True") << toggle << "True" << "设备参数 k 必须是 true 或 false";
    QTest::newRow("select exact") << select << "ABC" << "";
    QTest::newRow("select in other case") << select << "abc" << "设备参数 k 必须从模板选项中选择";
    QTest::newRow("select empty option still needs a string") << select << "" << "设备参数 k 不能为空";
    // "12" is one of the options but lies outside 0..10, so being on the list does not replace the
    // check of the type.
    QTest::newRow("select also checks the type")
        << withOptions(valueParameter("int", "select"), { "5", "12" }) << "12" << intRange;
    QTest::newRow("unknown type") << valueParameter("colour", "text") << "red" << "设备参数 k 的模板类型不受支持";
}

void TestDeviceParameters::checksOneValue()
{
    QFETCH(QJsonObject, parameter);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QString error;
    QCOMPARE(validateDeviceParameterValue(parameter, value, error), message.isEmpty());
    QCOMPARE(error, message);
}

void TestDeviceParameters::evaluatesRules_data()
{
    QTest::addColumn<QJsonObject>("deviceTemplate");
    QTest::addColumn<QJsonArray>("entries");
    QTest::addColumn<QString>("message");

    const QJsonObject load = loadBuildingTemplate();
    // Without an entry for medium the rule compares an empty text with its condition, finds no
    // match and does not apply, so a false density monitor passes. The order rule holds with 1 and
    // 2.
    QTest::newRow("missing condition key compares the empty text")
        << breakerTemplate() << QJsonArray{ entry("densityMonitor", "false", "bool"), entry("openingMs", "1", "int"),
                                            entry("closingMs", "2", "int") }
        << "";
    // As a plain comparison -2e12 is below 60 and would hold. The rule fails because the text is
    // not accepted as a number, which is treated like a missing side.
    QTest::newRow("order beyond 1e12") << breakerTemplate()
                                       << QJsonArray{ entry("medium", "SF6", "string"), entry("densityMonitor", "true", "bool"),
                                                      entry("openingMs", "-2e12", "int"), entry("closingMs", "60", "int") }
                                       << "设备参数顺序无效：openingMs 必须小于或等于 closingMs";
    // The same entry is refused in the next row, where the template keeps its own category; the
    // category alone makes the difference.
    QTest::newRow("subclass flag in an allowed subclass")
        << patched(load, "category.categoryId", "CityBuildingIndustrial") << QJsonArray{ entry("backupGenerator", "true", "bool") }
        << "";
    QTest::newRow("subclass flag elsewhere") << load << QJsonArray{ entry("backupGenerator", "true", "bool") }
                                             << "设备参数 backupGenerator 不适用于当前负载建筑用途";
    // The rule reacts to the exact text "true" and leaves other spellings alone. Refusing "True"
    // as a value is the job of validateDeviceParameterValue().
    QTest::newRow("subclass flag written True is no test") << load << QJsonArray{ entry("backupGenerator", "True", "bool") }
                                                           << "";
    // An unknown rule type is passed over, whereas an unknown parameter type is an error.
    QTest::newRow("unknown rule types are skipped")
        << patched(minimalTemplate("arrester"), "rules", json(R"([{"type":"between","key":"a"}])")) << QJsonArray() << "";
}

void TestDeviceParameters::evaluatesRules()
{
    QFETCH(QJsonObject, deviceTemplate);
    QFETCH(QJsonArray, entries);
    QFETCH(QString, message);
    QString error;
    // The rules are run directly on the entries, without the checks of the full validator, so
    // lists that lack required parameters can be used here.
    QCOMPARE(validateDeviceParameterRules(deviceTemplate, entries, error), message.isEmpty());
    QCOMPARE(error, message);
}

void TestDeviceParameters::readsNumbersFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("decimal") << "2.5" << false << true << 2.5;
    QTest::newRow("exponent") << "-1.5e1" << false << true << -15.0;
    // The range passed below is -100 to 100 and includes its ends.
    QTest::newRow("upper bound") << "100" << false << true << 100.0;
    QTest::newRow("above") << "100.001" << false << false << 0.0;
    QTest::newRow("surrounding blank") << " 1" << false << false << 0.0;
    // Group separators are refused, so "1,000" cannot be read as 1 or as 1000.
    QTest::newRow("group separator") << "1,000" << false << false << 0.0;
    QTest::newRow("whole negative") << "-7" << true << true << -7.0;
    QTest::newRow("whole with plus") << "+7" << true << false << 0.0;
    // A pattern that ends in $ would also match before a final line feed; this row catches that.
    QTest::newRow("whole trailing line feed") << "7\n" << true << false << 0.0;
}

void TestDeviceParameters::readsNumbersFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, whole);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // Refused texts expect 0, the same value the output starts with.
    double out = 0;
    QCOMPARE(parseNumberText(text, -100, 100, whole, &out), ok);
    QCOMPARE(out, value);
}

QTEST_APPLESS_MAIN(TestDeviceParameters)
#include "tst_deviceparameters.moc"
