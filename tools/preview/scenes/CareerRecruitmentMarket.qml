import QtQuick
import KestrafenLauncher

// The recruitment page on the market tab: two postings, one of them open to
// the player, and a notice in the toast.
Item {
    id: root
    implicitWidth: 860
    implicitHeight: 600

    Component.onCompleted: {
        fakeHarness.setRecruitmentState({
            status: "已更新 20:14:03",
            postingsPage: 1, postingsTotal: 2, postingsPerPage: 40,
            catalog: {
                stationTypes: [{ id: "sub110", name: "110kV变电站" }, { id: "sub35", name: "35kV变电站" }],
                dutyCategories: [{ id: "ops", name: "运行值班" }, { id: "fix", name: "检修" }],
                certificates: [{ id: "c-ops", name: "变电运行值班员证" }, { id: "c-fix", name: "变电检修工证" }]
            },
            my: { certificates: [{ certificateId: "c-ops", valid: true, name: "变电运行值班员证" }] },
            postings: [
                { postingKey: "p1", title: "夜班值班员", stationType: "sub110", dutyCategory: "ops",
                  company: { companyName: "东郊供电所", ownerName: "老王", activeEmployees: 3, capacity: 5 },
                  monthlySalary: 12000, contractMonths: 6, workShift: "夜班", hiredCount: 1, headcount: 2,
                  requiredCertificateId: "c-ops" },
                { postingKey: "p2", title: "检修班组长", stationType: "sub35", dutyCategory: "fix",
                  monthlySalary: 15800.5, contractMonths: 12, workShift: "白班", hiredCount: 0, headcount: 1,
                  requiredCertificateId: "c-fix" }
            ]
        })
        page.toast.show("应聘已提交，等待单位审核", false)
    }

    LauncherRecruitmentPage {
        id: page
        anchors.fill: parent
    }
}
