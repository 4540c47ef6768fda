/*
 * Serves a fixed, built-in catalog of device categories as a list of variant maps. The rows live
 * in one constant table that is built on first use and never changes; each call of the public
 * function walks it and copies every row into a fresh map, adding a display label made from two of
 * the names. Nothing is read from disk and nothing can fail. The table is already in display
 * order, by group and then by category, and the list keeps that order, so a new row belongs at its
 * sorted place.
 */
#include "officialdevicecatalog.h"

#include <QString>
#include <QVariantMap>

namespace {

// One row of the table: a category together with the group it belongs to. The group's id, name and
// order are repeated in each of its rows, so a change to a group has to be made in all of them.
// Rows are filled by position, and two text fields swapped by mistake would still compile, so the
// field order here and in the table must stay the same.
struct OfficialDevice
{
    // Shared by all rows of a group, and the value to group by: "switchgear", for example, stands
    // in seven rows that differ in their category.
    QString primaryId;
    // Display text in Chinese, the same in every row of a group; it becomes the first half of the
    // label.
    QString primaryName;
    // Sort position of the group, ascending through the table from 10 to 110. The steps are uneven
    // (65, 70, 72, 73, 80), so use it for comparing and not as an index.
    int primaryOrder;
    // Unique across the whole table, unlike the device kind. Where a kind is offered in a second
    // group, the id carries a prefix: "CircuitBreaker" under switchgear,
    // "resident_distribution.CircuitBreaker" under the resident group.
    QString categoryId;
    // Display text, not a key: the name for a circuit breaker is the same in the switchgear and
    // the resident group, and only the group name in the label tells the two apart.
    QString categoryName;
    // Sort position inside the group, starting again at 10 in each one, so it means nothing
    // without primaryOrder. The gaps leave room for later rows: 45 sits between 40 and 50 in the
    // compensation group without renumbering its neighbours.
    int categoryOrder;
    // Several categories can share one kind: the five city buildings all map to "CityBuilding" and
    // the eight station rooms to "SubstationBuilding". A lookup by kind alone can therefore match
    // more than one row; categoryId tells them apart.
    QString deviceKind;
    // Either "gameplay" or "resident". The rows of the city and resident-distribution groups are
    // "resident" and all others "gameplay", so the same kind can appear with both roles, as
    // "Disconnector" does.
    QString role;
};

// Hands out a constant reference to the one shared table, so callers neither copy the rows nor can
// change them. The reference stays valid until the program's static objects are destroyed.
const QList<OfficialDevice> &officialDevices()
{
    // Built when the function is first called; the language guarantees that this happens once,
    // even if several threads arrive together. Keep the rows sorted by primaryOrder and then
    // categoryOrder, since no code sorts them afterwards, and give each new row a categoryId not
    // used yet.
    static const QList<OfficialDevice> devices{
        { QStringLiteral("transformer"), QStringLiteral("变压器类"), 10, QStringLiteral("Transformer"), QStringLiteral("变压器"), 10, QStringLiteral("Transformer"), QStringLiteral("gameplay") },
        { QStringLiteral("transformer"), QStringLiteral("变压器类"), 10, QStringLiteral("StationTransformer"), QStringLiteral("站用变"), 20, QStringLiteral("StationTransformer"), QStringLiteral("gameplay") },
        { QStringLiteral("transformer"), QStringLiteral("变压器类"), 10, QStringLiteral("StepUpTransformer"), QStringLiteral("升压变压器"), 30, QStringLiteral("StepUpTransformer"), QStringLiteral("gameplay") },
        { QStringLiteral("transformer"), QStringLiteral("变压器类"), 10, QStringLiteral("PoleMountedTransformer"), QStringLiteral("柱上台架变压器"), 40, QStringLiteral("PoleMountedTransformer"), QStringLiteral("gameplay") },
        { QStringLiteral("switchgear"), QStringLiteral("开关设备"), 20, QStringLiteral("CircuitBreaker"), QStringLiteral("断路器"), 10, QStringLiteral("CircuitBreaker"), QStringLiteral("gameplay") },
        { QStringLiteral("switchgear"), QStringLiteral("开关设备"), 20, QStringLiteral("Disconnector"), QStringLiteral("隔离开关"), 20, QStringLiteral("Disconnector"), QStringLiteral("gameplay") },
        { QStringLiteral("switchgear"), QStringLiteral("开关设备"), 20, QStringLiteral("ScissorsDisconnector"), QStringLiteral("剪刀式隔离开关"), 30, QStringLiteral("ScissorsDisconnector"), QStringLiteral("gameplay") },
        { QStringLiteral("switchgear"), QStringLiteral("开关设备"), 20, QStringLiteral("HorizontalDisconnector"), QStringLiteral("卧式隔离开关"), 40, QStringLiteral("HorizontalDisconnector"), QStringLiteral("gameplay") },
        { QStringLiteral("switchgear"), QStringLiteral("开关设备"), 20, QStringLiteral("GroundingSwitch"), QStringLiteral("接地刀闸"), 50, QStringLiteral("GroundingSwitch"), QStringLiteral("gameplay") },
        { QStringLiteral("switchgear"), QStringLiteral("开关设备"), 20, QStringLiteral("SinglePhaseGroundingSwitch"), QStringLiteral("单相接地刀闸"), 60, QStringLiteral("SinglePhaseGroundingSwitch"), QStringLiteral("gameplay") },
        { QStringLiteral("switchgear"), QStringLiteral("开关设备"), 20, QStringLiteral("ABCNGroundingSwitch"), QStringLiteral("ABCN 接地刀闸"), 70, QStringLiteral("ABCNGroundingSwitch"), QStringLiteral("gameplay") },
        { QStringLiteral("instrument"), QStringLiteral("互感器与测量"), 30, QStringLiteral("CurrentTransformer"), QStringLiteral("电流互感器"), 10, QStringLiteral("CurrentTransformer"), QStringLiteral("gameplay") },
        { QStringLiteral("instrument"), QStringLiteral("互感器与测量"), 30, QStringLiteral("VoltageTransformer"), QStringLiteral("电压互感器"), 20, QStringLiteral("VoltageTransformer"), QStringLiteral("gameplay") },
        { QStringLiteral("instrument"), QStringLiteral("互感器与测量"), 30, QStringLiteral("CapacitiveVoltageTransformer"), QStringLiteral("电容式电压互感器"), 30, QStringLiteral("CapacitiveVoltageTransformer"), QStringLiteral("gameplay") },
        { QStringLiteral("compensation"), QStringLiteral("无功补偿"), 40, QStringLiteral("CapacitorBank"), QStringLiteral("电容器组"), 10, QStringLiteral("CapacitorBank"), QStringLiteral("gameplay") },
        { QStringLiteral("compensation"), QStringLiteral("无功补偿"), 40, QStringLiteral("SeriesReactor"), QStringLiteral("限流电抗器"), 20, QStringLiteral("SeriesReactor"), QStringLiteral("gameplay") },
        { QStringLiteral("compensation"), QStringLiteral("无功补偿"), 40, QStringLiteral("HighVoltageShuntReactor"), QStringLiteral("高压并联电抗器"), 30, QStringLiteral("HighVoltageShuntReactor"), QStringLiteral("gameplay") },
        { QStringLiteral("compensation"), QStringLiteral("无功补偿"), 40, QStringLiteral("ThreePhaseShuntReactor"), QStringLiteral("三相串联电抗器"), 40, QStringLiteral("ThreePhaseShuntReactor"), QStringLiteral("gameplay") },
        { QStringLiteral("compensation"), QStringLiteral("无功补偿"), 40, QStringLiteral("ThreePhaseIntegratedHollowShuntReactor"), QStringLiteral("三相一体式并联空心电抗器"), 45, QStringLiteral("ThreePhaseIntegratedHollowShuntReactor"), QStringLiteral("gameplay") },
        { QStringLiteral("compensation"), QStringLiteral("无功补偿"), 40, QStringLiteral("HighVoltageShuntCapacitorBank"), QStringLiteral("高压并联电容器组"), 50, QStringLiteral("HighVoltageShuntCapacitorBank"), QStringLiteral("gameplay") },
        { QStringLiteral("compensation"), QStringLiteral("无功补偿"), 40, QStringLiteral("HighVoltageShuntCapacitorSet"), QStringLiteral("高压并联电容器成套装置"), 60, QStringLiteral("HighVoltageShuntCapacitorSet"), QStringLiteral("gameplay") },
        { QStringLiteral("compensation"), QStringLiteral("无功补偿"), 40, QStringLiteral("DischargeCoil"), QStringLiteral("放电线圈"), 70, QStringLiteral("DischargeCoil"), QStringLiteral("gameplay") },
        { QStringLiteral("protection"), QStringLiteral("保护与防护"), 50, QStringLiteral("Arrester"), QStringLiteral("避雷器"), 10, QStringLiteral("Arrester"), QStringLiteral("gameplay") },
        { QStringLiteral("protection"), QStringLiteral("保护与防护"), 50, QStringLiteral("GroundingGrid"), QStringLiteral("接地装置"), 20, QStringLiteral("GroundingGrid"), QStringLiteral("gameplay") },
        { QStringLiteral("protection"), QStringLiteral("保护与防护"), 50, QStringLiteral("LineTrap"), QStringLiteral("阻波器"), 30, QStringLiteral("LineTrap"), QStringLiteral("gameplay") },
        { QStringLiteral("protection"), QStringLiteral("保护与防护"), 50, QStringLiteral("CouplingCapacitor"), QStringLiteral("耦合电容器"), 40, QStringLiteral("CouplingCapacitor"), QStringLiteral("gameplay") },
        { QStringLiteral("protection"), QStringLiteral("保护与防护"), 50, QStringLiteral("TransformerNeutralGapProtection"), QStringLiteral("变压器中性点间隙保护装置"), 50, QStringLiteral("TransformerNeutralGapProtection"), QStringLiteral("gameplay") },
        { QStringLiteral("city"), QStringLiteral("城市建筑"), 65, QStringLiteral("CityBuildingResidential"), QStringLiteral("居民建筑"), 10, QStringLiteral("CityBuilding"), QStringLiteral("resident") },
        { QStringLiteral("city"), QStringLiteral("城市建筑"), 65, QStringLiteral("CityBuildingCommercial"), QStringLiteral("商业建筑"), 20, QStringLiteral("CityBuilding"), QStringLiteral("resident") },
        { QStringLiteral("city"), QStringLiteral("城市建筑"), 65, QStringLiteral("CityBuildingIndustrial"), QStringLiteral("工业建筑"), 30, QStringLiteral("CityBuilding"), QStringLiteral("resident") },
        { QStringLiteral("city"), QStringLiteral("城市建筑"), 65, QStringLiteral("CityBuildingAgricultural"), QStringLiteral("农业建筑"), 40, QStringLiteral("CityBuilding"), QStringLiteral("resident") },
        { QStringLiteral("city"), QStringLiteral("城市建筑"), 65, QStringLiteral("CityBuildingMunicipal"), QStringLiteral("市政建筑"), 50, QStringLiteral("CityBuilding"), QStringLiteral("resident") },
        { QStringLiteral("citytransmission"), QStringLiteral("城市输电"), 70, QStringLiteral("FactoryLoad"), QStringLiteral("工业电缆终端塔"), 10, QStringLiteral("FactoryLoad"), QStringLiteral("gameplay") },
        { QStringLiteral("citytransmission"), QStringLiteral("城市输电"), 70, QStringLiteral("HouseholdLoad"), QStringLiteral("居民商业电缆终端塔"), 20, QStringLiteral("HouseholdLoad"), QStringLiteral("gameplay") },
        { QStringLiteral("operations"), QStringLiteral("运维设施"), 72, QStringLiteral("InspectionRobot"), QStringLiteral("巡检机器人"), 10, QStringLiteral("InspectionRobot"), QStringLiteral("gameplay") },
        { QStringLiteral("operations"), QStringLiteral("运维设施"), 72, QStringLiteral("InspectionRobotChargingStation"), QStringLiteral("巡检机器人充电站"), 20, QStringLiteral("InspectionRobotChargingStation"), QStringLiteral("gameplay") },
        { QStringLiteral("substation-building"), QStringLiteral("站内建筑"), 73, QStringLiteral("SubstationBuilding_MainControl"), QStringLiteral("主控室"), 10, QStringLiteral("SubstationBuilding"), QStringLiteral("gameplay") },
        { QStringLiteral("substation-building"), QStringLiteral("站内建筑"), 73, QStringLiteral("SubstationBuilding_Relay"), QStringLiteral("继电保护室"), 20, QStringLiteral("SubstationBuilding"), QStringLiteral("gameplay") },
        { QStringLiteral("substation-building"), QStringLiteral("站内建筑"), 73, QStringLiteral("SubstationBuilding_HvSwitchgear"), QStringLiteral("高压开关室"), 30, QStringLiteral("SubstationBuilding"), QStringLiteral("gameplay") },
        { QStringLiteral("substation-building"), QStringLiteral("站内建筑"), 73, QStringLiteral("SubstationBuilding_StationTransformer"), QStringLiteral("站用变室"), 40, QStringLiteral("SubstationBuilding"), QStringLiteral("gameplay") },
        { QStringLiteral("substation-building"), QStringLiteral("站内建筑"), 73, QStringLiteral("SubstationBuilding_Battery"), QStringLiteral("蓄电池室"), 50, QStringLiteral("SubstationBuilding"), QStringLiteral("gameplay") },
        { QStringLiteral("substation-building"), QStringLiteral("站内建筑"), 73, QStringLiteral("SubstationBuilding_Fire"), QStringLiteral("消防建筑"), 60, QStringLiteral("SubstationBuilding"), QStringLiteral("gameplay") },
        { QStringLiteral("substation-building"), QStringLiteral("站内建筑"), 73, QStringLiteral("SubstationBuilding_Auxiliary"), QStringLiteral("生活辅助"), 70, QStringLiteral("SubstationBuilding"), QStringLiteral("gameplay") },
        { QStringLiteral("substation-building"), QStringLiteral("站内建筑"), 73, QStringLiteral("SubstationBuilding_Generic"), QStringLiteral("其他站内建筑"), 90, QStringLiteral("SubstationBuilding"), QStringLiteral("gameplay") },
        { QStringLiteral("generation"), QStringLiteral("电源与发电"), 80, QStringLiteral("Generator"), QStringLiteral("发电机组"), 10, QStringLiteral("Generator"), QStringLiteral("gameplay") },
        { QStringLiteral("line"), QStringLiteral("线路与杆塔"), 90, QStringLiteral("TransmissionTower"), QStringLiteral("输电塔"), 10, QStringLiteral("TransmissionTower"), QStringLiteral("gameplay") },
        { QStringLiteral("line"), QStringLiteral("线路与杆塔"), 90, QStringLiteral("DistributionPole"), QStringLiteral("配网电杆"), 20, QStringLiteral("DistributionPole"), QStringLiteral("gameplay") },
        { QStringLiteral("line"), QStringLiteral("线路与杆塔"), 90, QStringLiteral("CableSupport"), QStringLiteral("电缆支架"), 30, QStringLiteral("CableSupport"), QStringLiteral("gameplay") },
        { QStringLiteral("misc"), QStringLiteral("其他"), 100, QStringLiteral("misc.generic"), QStringLiteral("其他设备"), 10, QStringLiteral("Generic"), QStringLiteral("gameplay") },
        { QStringLiteral("resident-distribution"), QStringLiteral("居民配网"), 110, QStringLiteral("resident_distribution.DistributionPole"), QStringLiteral("配网电杆"), 10, QStringLiteral("DistributionPole"), QStringLiteral("resident") },
        { QStringLiteral("resident-distribution"), QStringLiteral("居民配网"), 110, QStringLiteral("resident_distribution.PoleMountedTransformer"), QStringLiteral("柱上变压器"), 20, QStringLiteral("PoleMountedTransformer"), QStringLiteral("resident") },
        { QStringLiteral("resident-distribution"), QStringLiteral("居民配网"), 110, QStringLiteral("resident_distribution.CircuitBreaker"), QStringLiteral("断路器"), 30, QStringLiteral("CircuitBreaker"), QStringLiteral("resident") },
        { QStringLiteral("resident-distribution"), QStringLiteral("居民配网"), 110, QStringLiteral("resident_distribution.Disconnector"), QStringLiteral("隔离开关"), 40, QStringLiteral("Disconnector"), QStringLiteral("resident") },
        { QStringLiteral("resident-distribution"), QStringLiteral("居民配网"), 110, QStringLiteral("resident_distribution.GroundingSwitch"), QStringLiteral("接地开关"), 50, QStringLiteral("GroundingSwitch"), QStringLiteral("resident") },
        { QStringLiteral("resident-distribution"), QStringLiteral("居民配网"), 110, QStringLiteral("resident_distribution.CableSupport"), QStringLiteral("电缆支架"), 60, QStringLiteral("CableSupport"), QStringLiteral("resident") },
    };
    return devices;
}

} // namespace

// Builds a new list on every call, so a caller may change its copy without affecting the table or
// later calls. The keys are plain strings that readers look up by name; renaming one here breaks
// such a reader at run time and not at compile time.
QVariantList officialDeviceCatalog()
{
    QVariantList list;
    // The final size is known, so the list gets its memory once and does not grow row by row.
    list.reserve(officialDevices().size());
    // Walks the table through a constant reference, so no row is copied and the shared list is not
    // detached. Table order becomes list order.
    for (const OfficialDevice &device : officialDevices()) {
        // The map sorts its entries by key, so their order here has no effect. The two orders stay
        // integers inside the variants, so they compare as numbers; as text, "100" would come
        // before "20". The label is the only derived value: the first row gives "变压器类 / 变压器".
        // Passing both names to one arg() call fills both places in a single pass, so a percent
        // sign in the first name could not be taken for a place marker.
        list.append(QVariantMap{
            { QStringLiteral("primaryId"), device.primaryId },
            { QStringLiteral("primaryName"), device.primaryName },
            { QStringLiteral("primaryOrder"), device.primaryOrder },
            { QStringLiteral("categoryId"), device.categoryId },
            { QStringLiteral("categoryName"), device.categoryName },
            { QStringLiteral("categoryOrder"), device.categoryOrder },
            { QStringLiteral("deviceKind"), device.deviceKind },
            { QStringLiteral("role"), device.role },
            { QStringLiteral("label"), QStringLiteral("%1 / %2").arg(device.primaryName, device.categoryName) },
        });
    }
    return list;
}
