// Template resolution: the document a device profile names, specialised to
// its category and, for profiles made with an older template version, cut
// back to that version's ports. Also the binding check and the defaults a new
// profile takes.

#include "templatefixtures.h"

#include "creator/devicetemplatecatalog.h"
#include "creator/devicetemplateresolution.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace TemplateFixtures;

namespace {

// Offers more than older versions allow: a pair of line ports, three phases and a layout for each
// of the two. The tests for versions 2 and 1 check which of these remain.
QJsonObject voltageTransformerTemplate()
{
    QJsonObject doc = minimalTemplate("voltage-transformer", 3);
    doc.insert("parameters", QJsonArray{ withOptions(numericParameter("ratedPrimaryKv", "float", "select", "110", 0, 1000),
                                                     { "10", "110" }) });
    const QJsonArray anyKind{ 0, 1, 2, 3 };
    QJsonArray ports;
    for (const char *key : { "line", "lineOther", "lineA", "lineB", "lineC" })
        ports.append(port(key, parameterVoltage("ratedPrimaryKv"), 0, anyKind));
    // Index 2 is lineA. Reading an element of a QJsonArray gives a copy, so the changed port has
    // to be put back in its place.
    ports.replace(2, withMember(ports.at(2).toObject(), "allOrNoneGroup", "threePhase"));
    doc.insert("ports", ports);
    // Three forms: one line, two lines, or the three phases. The one with lineOther is the newer
    // form that version 2 must not offer.
    doc.insert("portSets", json(R"([{"keys":["line"],"portKinds":[0]},
                                    {"keys":["line","lineOther"],"portKinds":[0,0]},
                                    {"keys":["lineA","lineB","lineC"],"portKinds":[1,2,3]}])"));
    doc.insert("authoringPortLayouts", json(R"([{"id":"single","label":"单相","portKeys":["line","lineOther"]},
                                                {"id":"threePhase","label":"三相","portKeys":["lineA","lineB","lineC"]}])"));
    // This default names the three phases, whose ports do not exist at version 1, so the resolver
    // has to choose another layout there.
    doc.insert("defaultPortLayout", "threePhase");
    return doc;
}

// All four ports accept the same kinds, so the differing lists that come back for version 1 are
// the work of the resolver and not of this document.
QJsonObject arresterTemplate()
{
    QJsonObject doc = minimalTemplate("arrester", 3);
    QJsonArray ports;
    for (const char *key : { "line", "lineB", "lineC", "ground" })
        ports.append(port(key, fixedVoltage(10), 0, { 0, 1, 2, 3 }));
    doc.insert("ports", ports);
    return doc;
}

// An unknown key gives an empty array, so comparing with a list of kinds also checks that the port
// is there.
QJsonArray kindsOf(const QJsonObject &view, const QString &key)
{
    for (const QJsonValue &p : view.value("ports").toArray()) {
        if (p.toObject().value("portKey").toString() == key)
            return p.toObject().value("portKindOptions").toArray();
    }
    return {};
}

// An unknown key gives an empty object, in which a number reads as 0 and a flag as false. Check
// that the port exists before relying on such a value.
QJsonObject portOf(const QJsonObject &view, const QString &key)
{
    for (const QJsonValue &p : view.value("ports").toArray()) {
        if (p.toObject().value("portKey").toString() == key)
            return p.toObject();
    }
    return {};
}

// Keeps the order of the document, so a comparison covers which ports are left as well as their
// sequence.
QStringList portKeys(const QJsonObject &view)
{
    QStringList keys;
    for (const QJsonValue &p : view.value("ports").toArray())
        keys.append(p.toObject().value("portKey").toString());
    return keys;
}

} // namespace

// The tests share one catalogue, scanned once from six files before the first of them runs. They
// read it and do not change it; the one that needs a failed catalogue works on a copy. A test that
// altered m_catalog would affect those that run after it.
class TestDeviceTemplateResolution : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void currentVersionIsTheDocumentItself();
    void resolvesOnlyMatchingRequests_data();
    void resolvesOnlyMatchingRequests();
    void olderVersionsGetTheirPortModel();
    void wiringKindsLoseNewerForms();
    void variantsFixCategoryVoltages();
    void documentsWithoutVariantsStayUnchanged();
    void failedCatalogueResolvesNothing();
    void bindingCheck_data();
    void bindingCheck();
    void defaultsFollowTheTemplateOrder();

private:
    // Lives as long as the test object and removes its folder at the end.
    QTemporaryDir m_dir;
    DeviceTemplateCatalog m_catalog;
};

// Qt Test calls this slot first, and if it fails the other tests are not run, so they can rely on
// a loaded catalogue.
void TestDeviceTemplateResolution::initTestCase()
{
    // The scan accepts a folder with the six kinds and nothing less, so kinds with a small part in
    // these tests need a document too. The current transformer is deliberately left at version 1.
    const QList<QPair<QString, QJsonObject>> documents{
        { "arrester.json", arresterTemplate() },
        { "breaker.json", breakerTemplate() },
        { "current.json", minimalTemplate("current-transformer", 1) },
        { "load.json", loadBuildingTemplate() },
        { "tower.json", towerTemplate() },
        { "voltage.json", voltageTransformerTemplate() },
    };
    for (const auto &[name, document] : documents)
        QVERIFY(writeJson(m_dir.filePath(name), document));
    m_catalog = scanDeviceTemplates(m_dir.path());
    QVERIFY2(m_catalog.ok, qPrintable(m_catalog.message));
}

void TestDeviceTemplateResolution::currentVersionIsTheDocumentItself()
{
    // An empty template ID accepts the one that belongs to the category, and -1 asks for the
    // version of the document.
    const QJsonObject current = resolveDeviceTemplate(m_catalog, "CircuitBreaker", "CircuitBreaker", QString(), -1);
    QCOMPARE(current, breakerTemplate());
    const QJsonObject same = resolveDeviceTemplate(m_catalog, "CircuitBreaker", "CircuitBreaker", "circuit-breaker", 3);
    QCOMPARE(same, breakerTemplate());
    // These two members are added to views of older versions. Their absence shows that asking for
    // version 3 by number gives the plain document, just as -1 does.
    QVERIFY(!same.contains("availableAuthoringPorts"));
    QVERIFY(!same.contains("authoringTemplateVersion"));
}

void TestDeviceTemplateResolution::resolvesOnlyMatchingRequests_data()
{
    QTest::addColumn<QString>("categoryId");
    QTest::addColumn<QString>("deviceKind");
    QTest::addColumn<QString>("templateId");
    QTest::addColumn<int>("version");
    // The version that the result must state; 0 works as a marker because no template resolves at
    // that number.
    QTest::addColumn<int>("resolvedVersion"); // 0: nothing resolves

    QTest::newRow("breaker at 2") << "CircuitBreaker" << "CircuitBreaker" << "" << 2 << 2;
    QTest::newRow("breaker at 1") << "CircuitBreaker" << "CircuitBreaker" << "" << 1 << 1;
    // The tower goes from version 1 straight to 3, so 2 is refused although it lies below the
    // version of the document.
    QTest::newRow("tower at 2") << "TransmissionTower" << "TransmissionTower" << "" << 2 << 0;
    QTest::newRow("tower at 1") << "TransmissionTower" << "TransmissionTower" << "" << 1 << 1;
    // Newer than the document, which cannot be turned into something it does not yet describe.
    QTest::newRow("version 4") << "CircuitBreaker" << "CircuitBreaker" << "" << 4 << 0;
    QTest::newRow("version 0") << "CircuitBreaker" << "CircuitBreaker" << "" << 0 << 0;
    QTest::newRow("category the document lacks") << "Disconnector" << "CircuitBreaker" << "" << -1 << 0;
    QTest::newRow("kind in other case") << "CircuitBreaker" << "circuitBreaker" << "" << -1 << 0;
    QTest::newRow("other template id") << "CircuitBreaker" << "CircuitBreaker" << "arrester" << -1 << 0;
    // The document for this kind is version 1 and the request is for 3. A document can be cut back
    // to an older version but not raised to a newer one.
    QTest::newRow("older current transformer than the document") << "CurrentTransformer" << "CurrentTransformer" << ""
                                                                  << 3 << 0;
    // The ID belongs to a variant and not to the document's own category, and the result must
    // carry the ID of the variant.
    QTest::newRow("load subclass") << "CityBuildingMunicipal" << "CityBuilding" << "load-building" << -1 << 3;
}

void TestDeviceTemplateResolution::resolvesOnlyMatchingRequests()
{
    QFETCH(QString, categoryId);
    QFETCH(QString, deviceKind);
    QFETCH(QString, templateId);
    QFETCH(int, version);
    QFETCH(int, resolvedVersion);
    const QJsonObject resolved = resolveDeviceTemplate(m_catalog, categoryId, deviceKind, templateId, version);
    // Nothing resolved means an empty object, so there is no version or category left to compare.
    if (resolvedVersion == 0) {
        QVERIFY(resolved.isEmpty());
        return;
    }
    // The view states the version that was asked for. A breaker resolved at 2 says 2, although the
    // document behind it is version 3.
    QCOMPARE(resolved.value("templateVersion").toInt(), resolvedVersion);
    QCOMPARE(resolved.value("category").toObject().value("categoryId").toString(), categoryId);
}

void TestDeviceTemplateResolution::olderVersionsGetTheirPortModel()
{
    const QJsonObject breaker = resolveDeviceTemplate(m_catalog, "CircuitBreaker", "CircuitBreaker", QString(), 2);
    // A port named after a phase is tied to that phase at version 2: inA to 1 and outC to 3. The
    // port "in" has no phase of its own and keeps its four kinds.
    QCOMPARE(kindsOf(breaker, "inA"), QJsonArray({ 1 }));
    QCOMPARE(kindsOf(breaker, "outC"), QJsonArray({ 3 }));
    QCOMPARE(kindsOf(breaker, "in"), QJsonArray({ 0, 1, 2, 3 }));
    QCOMPARE(breaker.value("portSets"), breakerTemplate().value("portSets"));
    // The view still carries the full ports of the current document and its version 3, so both the
    // cut-back model and the present one can be read from it.
    QCOMPARE(breaker.value("availableAuthoringPorts"), breakerTemplate().value("ports"));
    QCOMPARE(breaker.value("authoringTemplateVersion").toInt(), 3);

    const QJsonObject tower = resolveDeviceTemplate(m_catalog, "TransmissionTower", "TransmissionTower", QString(), 1);
    // At version 1 conductors and ground wires have the same rules: kinds 0 and 5, starting at 0,
    // with at least three ports of kind 0. That replaces what the current document says for either
    // port.
    for (const QString &key : { QStringLiteral("L"), QStringLiteral("GW") }) {
        const QJsonObject port = portOf(tower, key);
        QCOMPARE(port.value("portKindOptions").toArray(), QJsonArray({ 0, 5 }));
        QCOMPARE(port.value("defaultPortKind").toInt(), 0);
        QCOMPARE(port.value("minimumActiveByKind"), json(R"([{"portKind":0,"count":3}])"));
    }

    const QJsonObject load = resolveDeviceTemplate(m_catalog, "CityBuildingResidential", "CityBuilding", QString(), 1);
    QCOMPARE(kindsOf(load, "phaseB"), QJsonArray({ 2 }));
    // The neutral is narrowed to kind 4, and its default and voltage move with it to 4 and 0 kV.
    // Changing the options alone would leave a default outside the list.
    const QJsonObject neutral = portOf(load, "neutral");
    QCOMPARE(neutral.value("portKindOptions").toArray(), QJsonArray({ 4 }));
    QCOMPARE(neutral.value("defaultPortKind").toInt(), 4);
    QCOMPARE(neutral.value("voltage").toObject(), fixedVoltage(0));

    const QJsonObject arrester = resolveDeviceTemplate(m_catalog, "Arrester", "Arrester", QString(), 1);
    // The line may be unphased or phase 1, while the other two are tied to 2 and 3 and the ground
    // to 0.
    QCOMPARE(kindsOf(arrester, "line"), QJsonArray({ 0, 1 }));
    QCOMPARE(kindsOf(arrester, "lineB"), QJsonArray({ 2 }));
    QCOMPARE(kindsOf(arrester, "lineC"), QJsonArray({ 3 }));
    QCOMPARE(kindsOf(arrester, "ground"), QJsonArray{ 0 });
}

void TestDeviceTemplateResolution::wiringKindsLoseNewerForms()
{
    const QJsonObject two = resolveDeviceTemplate(m_catalog, "VoltageTransformer", "VoltageTransformer", QString(), 2);
    // The form with two lines is gone, and the other two keep their order.
    QCOMPARE(two.value("portSets"), json(R"([{"keys":["line"],"portKinds":[0]},
                                             {"keys":["lineA","lineB","lineC"],"portKinds":[1,2,3]}])"));
    // The port itself remains at version 2 although no form uses it any more; it is narrowed to
    // kind 0.
    QCOMPARE(kindsOf(two, "lineOther"), QJsonArray{ 0 });

    const QJsonObject one = resolveDeviceTemplate(m_catalog, "VoltageTransformer", "VoltageTransformer", QString(), 1);
    // Version 1 knows the two plain line ports. The three phases are removed entirely, not just
    // restricted.
    QCOMPARE(portKeys(one), QStringList({ "line", "lineOther" }));
    // With no wiring forms at version 1, the rule that a line must be present moves to the port
    // itself: line becomes required and lineOther stays optional.
    QCOMPARE(portOf(one, "line").value("required").toBool(), true);
    QCOMPARE(portOf(one, "lineOther").value("required").toBool(), false);
    QCOMPARE(kindsOf(one, "line"), QJsonArray{ 0 });
    QVERIFY(!one.contains("portSets"));
    // The document's default, threePhase, refers to ports that were removed, so the view falls
    // back to the layout whose ports are still there.
    QCOMPARE(one.value("defaultPortLayout").toString(), QStringLiteral("single"));
    QCOMPARE(one.value("templateVersion").toInt(), 1);
    QCOMPARE(one.value("availableAuthoringPorts"), voltageTransformerTemplate().value("ports"));

    const QJsonObject breaker = resolveDeviceTemplate(m_catalog, "CircuitBreaker", "CircuitBreaker", QString(), 1);
    QCOMPARE(portKeys(breaker), QStringList({ "in", "out" }));
    // With the phase ports gone a group would have nothing to bind together, so its name is
    // dropped from the ports that stay.
    QVERIFY(!portOf(breaker, "in").contains("allOrNoneGroup"));
}

void TestDeviceTemplateResolution::variantsFixCategoryVoltages()
{
    const QJsonObject industrial = resolveDeviceTemplate(m_catalog, "CityBuildingIndustrial", "CityBuilding", QString(), -1);
    const QJsonObject category = industrial.value("category").toObject();
    // The view describes one subclass, so the list of variants is gone and the name of the
    // subclass takes the place of the category's. The primary name is common to the subclasses and
    // is kept.
    QVERIFY(!category.contains("variants"));
    QCOMPARE(category.value("categoryName").toString(), QStringLiteral("CityBuildingIndustrial"));
    QCOMPARE(category.value("primaryName").toString(), QStringLiteral("主类"));
    QCOMPARE(portKeys(industrial), QStringList({ "phaseA", "phaseB", "phaseC" }));
    // The voltage has been settled for this category: the view holds a fixed 10 kV that no longer
    // depends on the variant.
    QCOMPARE(portOf(industrial, "phaseB").value("voltage").toObject(), fixedVoltage(10));

    const QJsonObject farm = resolveDeviceTemplate(m_catalog, "CityBuildingAgricultural", "CityBuilding", QString(), -1);
    // This subclass uses fewer ports of the same document: one phase at 0.4 kV and a neutral at 0
    // kV, where the industrial one has three phases.
    QCOMPARE(portKeys(farm), QStringList({ "phaseA", "neutral" }));
    QCOMPARE(portOf(farm, "phaseA").value("voltage").toObject(), fixedVoltage(0.4));
    QCOMPARE(portOf(farm, "neutral").value("voltage").toObject(), fixedVoltage(0));

    const QJsonObject municipal = resolveDeviceTemplate(m_catalog, "CityBuildingMunicipal", "CityBuilding", QString(), -1);
    // A subclass may have no ports; it still resolves, with an empty list.
    QCOMPARE(municipal.value("ports").toArray(), QJsonArray());
}

void TestDeviceTemplateResolution::documentsWithoutVariantsStayUnchanged()
{
    // The voltage refers to the category, but there are no variants to take a value from. The
    // document therefore comes back as it is, with the reference still in it.
    const QJsonObject document =
        patched(arresterTemplate(), "ports.0.voltage", QJsonObject{ { "mode", "category" } });
    QCOMPARE(templateForCategory(document, "Arrester"), document);
    // Without variants the document's own category ID is the one that is accepted.
    QVERIFY(templateForCategory(document, "Other").isEmpty());
}

void TestDeviceTemplateResolution::failedCatalogueResolvesNothing()
{
    // The copy keeps its six templates, so the empty result depends on the flag alone.
    DeviceTemplateCatalog failed = m_catalog;
    failed.ok = false;
    QVERIFY(resolveDeviceTemplate(failed, "CircuitBreaker", "CircuitBreaker", QString(), -1).isEmpty());
}

void TestDeviceTemplateResolution::bindingCheck_data()
{
    QTest::addColumn<QJsonObject>("profile");
    QTest::addColumn<QJsonObject>("resolved");
    QTest::addColumn<bool>("bound");

    const QJsonObject breaker = breakerTemplate();
    // The binding consists of these three members, and most rows change one of them.
    const QJsonObject profile{ { "templateId", "circuit-breaker" }, { "templateVersion", 3 },
                               { "simulationComponentId", "calder.builtin.circuit-breaker" } };
    QTest::newRow("same identity") << profile << breaker << true;
    // JSON has one type of number, so 3.0 and 3 are the same version; the text "3" in the next row
    // is not converted.
    QTest::newRow("version 3.0") << patched(profile, "templateVersion", 3.0) << breaker << true;
    QTest::newRow("version as text") << patched(profile, "templateVersion", "3") << breaker << false;
    QTest::newRow("older version than the view") << patched(profile, "templateVersion", 2) << breaker << false;
    // IDs are compared as they are, without trimming.
    QTest::newRow("id with a trailing blank") << patched(profile, "templateId", "circuit-breaker ") << breaker << false;
    QTest::newRow("other component") << patched(profile, "simulationComponentId", "calder.builtin.arrester") << breaker
                                     << false;
    QTest::newRow("missing component") << patched(profile, "simulationComponentId", removed()) << breaker << false;
    QTest::newRow("nothing resolved") << profile << QJsonObject() << false;
    // Both sides agree on version 2, so comparing them would not be enough. The check also asks
    // whether the kind has such a version, and a tower does not.
    QTest::newRow("version the kind does not have")
        << QJsonObject{ { "templateId", "transmission-tower" }, { "templateVersion", 2 },
                        { "simulationComponentId", "calder.builtin.transmission-tower" } }
        << patched(minimalTemplate("transmission-tower"), "templateVersion", 2) << false;
}

void TestDeviceTemplateResolution::bindingCheck()
{
    QFETCH(QJsonObject, profile);
    QFETCH(QJsonObject, resolved);
    QFETCH(bool, bound);
    QCOMPARE(checkDeviceTemplateBinding(profile, resolved), bound);
    // Applying a template must accept and refuse the same profiles as the check, so the two are
    // held to one column.
    QCOMPARE(applyDeviceTemplate(profile, resolved), bound);
}

void TestDeviceTemplateResolution::defaultsFollowTheTemplateOrder()
{
    const QJsonArray defaults = defaultSimulationParameters(breakerTemplate());
    QCOMPARE(defaults.size(), 5);
    // A default takes the key, the value and the type from the template and leaves out limits and
    // options. The value is text even for a float.
    QCOMPARE(defaults.at(0).toObject(),
             (QJsonObject{ { "key", "ratedVoltageKv" }, { "value", "110" }, { "type", "float" } }));
    QCOMPARE(defaults.at(2).toObject().value("key").toString(), QStringLiteral("densityMonitor"));
    // A template without parameters gives an empty list.
    QVERIFY(defaultSimulationParameters(minimalTemplate("arrester")).isEmpty());
}

// As in the other tests, main runs without an application object, and the .moc include after it
// supplies the slots of the class declared above.
QTEST_APPLESS_MAIN(TestDeviceTemplateResolution)
#include "tst_devicetemplateresolution.moc"
