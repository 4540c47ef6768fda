import QtQuick
import KestrafenLauncher

// The creator page's 3D editor step with an open project, its ports and the
// inspector on the electrical section.
Item {
    id: root
    implicitWidth: 860
    implicitHeight: 600

    Component.onCompleted: {
        fakeHarness.setCreatorAccess(true, "")
        fakeHarness.setCreatorPageState({
            creatorId: "2f1c6a0e-7d4b-4c1e-9a61-3c5f0b9d2e47", creatorModIdPrefix: "com.gridworks.",
            creatorPolicyVersion: "2026.1", creatorWorkspacePath: "/home/player/creator/com.gridworks.vt110",
            creatorModelReady: true, creatorModelRevision: 3, creatorModelSummary: "模型已通过检查：5120 个顶点，2816 个三角面",
            creatorNodePaths: ["Tower", "Tower/Body", "Tower/Bushing_A", "Tower/Bushing_B"],
            creatorNodeDefinitions: [
                { anchorPath: "Tower", sourceName: "Tower", hasMesh: false },
                { anchorPath: "Tower/Body", sourceName: "Body", hasMesh: true, collisionPrimitiveCount: 2, collisionTriangleCount: 1800 },
                { anchorPath: "Tower/Bushing_A", sourceName: "Bushing_A", hasMesh: true, collisionPrimitiveCount: 1, collisionTriangleCount: 500 },
                { anchorPath: "Tower/Bushing_B", sourceName: "Bushing_B", hasMesh: true, collisionPrimitiveCount: 1, collisionTriangleCount: 516 }
            ],
            creatorDeviceTemplate: {
                templateId: "vt-110", templateVersion: 2, deviceKind: "VoltageTransformer", category: { categoryId: "vt" },
                summary: "110 kV 电容式电压互感器，按额定电压决定挂点电压。",
                parameters: [
                    { key: "ratedVoltage", label: "额定电压", type: "float", control: "number", "default": 110, unit: "kV",
                      required: true, min: 10, max: 500 },
                    { key: "accuracy", label: "准确级", type: "string", control: "select", "default": "0.2",
                      options: [{ value: "0.2", label: "0.2 级" }, { value: "0.5", label: "0.5 级" }] }
                ],
                rules: [],
                ports: [{ portKey: "in", label: "一次侧输入", description: "连接母线的一次端子", required: true,
                          portKindOptions: [0], voltage: { mode: "parameter", parameterKey: "ratedVoltage", zeroPortKinds: [] } }]
            },
            creatorDeviceConfiguration: {
                deviceKind: "VoltageTransformer", categoryId: "vt", footprintWidth: 2, footprintDepth: 2, modelScale: 1,
                collisionConfiguration: { shape: "selective", version: 1, meshNodes: ["Tower/Body"],
                                          portBoxes: [{ portId: "in", center: [0, 0.2, 0], size: [0.15, 0.15, 0.15] }] },
                ports: [{ portKey: "in", anchorPath: "Tower/Bushing_A", voltageKv: 110, portKind: 0, enabled: true }],
                simulation: [{ key: "ratedVoltage", value: "110", type: "float" }, { key: "accuracy", value: "0.2", type: "string" }],
                sceneNodeOverrides: []
            }
        })
        page.currentStep = 1
        page.selectedNodePath = "Tower/Bushing_A"
        page.inspectorSection = 2
    }

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    LauncherCreatorPage {
        id: page
        anchors.fill: parent
    }
}
