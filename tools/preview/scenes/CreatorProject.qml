import QtQuick
import KestrafenLauncher

// The creator page's project step with the platform identity and catalogue.
Item {
    id: root
    implicitWidth: 860
    implicitHeight: 600

    Component.onCompleted: {
        fakeHarness.setCreatorAccess(true, "")
        fakeHarness.setCreatorPageState({
            creatorId: "2f1c6a0e-7d4b-4c1e-9a61-3c5f0b9d2e47", creatorModIdPrefix: "com.gridworks.",
            creatorPolicyVersion: "2026.1", creatorStudioStatus: "创作者权限已验证",
            creatorCategoryCatalog: [
                { primaryId: "sub", primaryName: "变电设备", primaryOrder: 1, categoryId: "vt", categoryName: "电压互感器",
                  deviceKind: "VoltageTransformer", role: "measure" },
                { primaryId: "sub", primaryName: "变电设备", primaryOrder: 1, categoryId: "ct", categoryName: "电流互感器",
                  deviceKind: "CurrentTransformer", role: "measure" },
                { primaryId: "city", primaryName: "城市建筑", primaryOrder: 2, categoryId: "house", categoryName: "住宅",
                  deviceKind: "CityBuilding", role: "load" }
            ]
        })
    }

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    LauncherCreatorPage {
        anchors.fill: parent
    }
}
