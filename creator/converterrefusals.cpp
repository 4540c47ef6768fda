/*
 * Turns the converter's JSON refusal into a sentence for the user. converterRefusalMessage parses
 * the log, reads code and detail, and compares the code with the known ones in turn; withDetail
 * then chooses between a sentence that names the detail and one that does without it. Sentences
 * needed by several codes live in the small functions at the top.
 */
#include "creator/converterrefusals.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The sentences avoid the words the creator page reads as technical (file
// formats and structures), which would hide them behind a general sentence.
const QString &damagedPart()
{
    static const QString text =
        QStringLiteral("模型文件已损坏：部件“%1”的几何数据无法完整读取。请在建模软件中重新导出模型后再导入");
    return text;
}

// Used when no part name is known, and for the structural codes that never name one.
const QString &damagedModel()
{
    static const QString text =
        QStringLiteral("模型文件已损坏：部分几何数据无法完整读取。请在建模软件中重新导出模型后再导入");
    return text;
}

const QString &noStaticMesh()
{
    static const QString text = QStringLiteral("模型中没有可导入的静态网格。请检查模型后重新导出");
    return text;
}

// For failures where another attempt may help, so it suggests a retry before a repair.
const QString &conversionFailed()
{
    static const QString text = QStringLiteral("模型转换失败，请重试；如果问题持续，请修复或重新安装启动器");
    return text;
}

// The sentence with the detail, or the one without when there is none.
QString withDetail(const QString &detail, const QString &named, const QString &plain)
{
    // An empty detail would leave a gap between the quotation marks, hence the second sentence.
    return detail.isEmpty() ? plain : named.arg(detail);
}

} // namespace

QString converterRefusalMessage(const QByteArray &log)
{
    // The whole trimmed log has to be one JSON document. With other output before or after the
    // line, parsing fails, the object is empty and the status test below returns an empty string.
    const QJsonObject line = QJsonDocument::fromJson(log.trimmed()).object();
    if (line.value(QLatin1String("status")).toString() != QLatin1String("error"))
        return {};
    const QString code = line.value(QLatin1String("code")).toString();
    // Names and figures come from the model, cut by the converter to 64
    // characters; anything longer did not come from it.
    QString detail = line.value(QLatin1String("detail")).toString().trimmed();
    // size() counts UTF-16 units, and a character can take two, so 64 characters may reach 128. A
    // longer detail is dropped entirely, not shortened, which leads to the sentence without it.
    if (detail.size() > 130)
        detail.clear();

    if (code == QLatin1String("fbx_geometry_damaged"))
        return withDetail(detail, damagedPart(), damagedModel());
    if (code == QLatin1String("non_triangle_mesh") || code == QLatin1String("mesh_index_invalid")
        || code == QLatin1String("node_hierarchy_invalid") || code == QLatin1String("material_array_invalid"))
        return damagedModel();
    if (code == QLatin1String("fbx_import_failed"))
        return QStringLiteral("无法读取所选模型文件：文件已损坏，或不是受支持的模型文件。请在建模软件中重新导出后再导入");
    if (code == QLatin1String("fbx_import_io_rejected"))
        return QStringLiteral("模型文件要求读取其他文件，或读取量超过安全上限。请导出不引用外部文件的单个模型文件后重试");
    if (code == QLatin1String("geometry_not_finite"))
        return withDetail(detail,
                          QStringLiteral("部件“%1”含有无效的顶点坐标（不是数字或为无穷大）。请在建模软件中修复该部件后重新导出"),
                          QStringLiteral("模型含有无效的顶点坐标（不是数字或为无穷大）。请在建模软件中修复后重新导出"));
    if (code == QLatin1String("geometry_degenerate"))
        return QStringLiteral("模型中没有可导入的几何体：所有三角面的面积都为零。请检查模型后重新导出");
    // The sentence supplies the unit, so the detail has to be a bare figure: "300" reads as about
    // 300 metres.
    if (code == QLatin1String("model_extent_exceeded"))
        return withDetail(detail, QStringLiteral("模型尺寸约 %1 米，超过 256 米的上限。请在建模软件中缩小模型或检查导出单位后重试"),
                          QStringLiteral("模型尺寸超过 256 米的上限。请在建模软件中缩小模型或检查导出单位后重试"));
    // Here the detail is a key that picks the sentence and is not shown itself. An unknown or
    // empty one gets the general material sentence.
    if (code == QLatin1String("material_unsupported")) {
        if (detail == QLatin1String("alphaMode"))
            return QStringLiteral("模型使用了透明材质，游戏暂不支持。请改用不透明材质后重新导出");
        if (detail == QLatin1String("doubleSided"))
            return QStringLiteral("模型使用了双面材质，游戏暂不支持。请关闭双面显示后重新导出");
        if (detail == QLatin1String("emissiveFactor"))
            return QStringLiteral("模型使用了自发光材质，游戏暂不支持。请移除自发光后重新导出");
        return QStringLiteral("模型使用了游戏暂不支持的材质设置。请改用普通不透明材质后重新导出");
    }
    if (code == QLatin1String("node_mirrored"))
        return withDetail(detail,
                          QStringLiteral("部件“%1”使用了镜像（负缩放）变换，游戏暂不支持。请在建模软件中应用变换后重新导出"),
                          QStringLiteral("模型使用了镜像（负缩放）变换，游戏暂不支持。请在建模软件中应用变换后重新导出"));
    if (code == QLatin1String("node_name_unsupported"))
        return withDetail(detail,
                          QStringLiteral("部件名“%1”不能用作挂点名称：名称不能含斜杠或控制字符，首尾不能有空格，不能以句点结尾，"
                                         "路径不能过长，也不能与其他部件重名。请在建模软件中改名后重新导出"),
                          QStringLiteral("模型中有部件名不能用作挂点名称：名称不能含斜杠或控制字符，首尾不能有空格，不能以句点结尾，"
                                         "路径不能过长，也不能与其他部件重名。请在建模软件中改名后重新导出"));
    // The code speaks of indices, the sentence of triangles: 166666 triangles take 499998 indices.
    if (code == QLatin1String("mesh_index_budget_exceeded"))
        return withDetail(detail, QStringLiteral("部件“%1”超过 166666 个三角面。请把它拆分为多个部件后重新导出"),
                          QStringLiteral("模型中有部件超过 166666 个三角面。请把它拆分为多个部件后重新导出"));
    // The limits in this and the following sentences are plain text, not values from the log, so
    // they must be changed by hand when the converter's limits change.
    if (code == QLatin1String("geometry_budget_exceeded"))
        return QStringLiteral("模型超过 50 万个顶点或 50 万个三角面的上限。请减面后重新导出");
    // Concerns the total with repeats: a part of 100000 triangles placed six times counts as
    // 600000, though it is stored once.
    if (code == QLatin1String("instanced_geometry_budget_exceeded"))
        return QStringLiteral("模型中重复使用的部件合计超过 50 万个顶点或三角面的上限。请减少重复部件或减面后重新导出");
    if (code == QLatin1String("scene_budget_exceeded"))
        return QStringLiteral("模型超过 128 个网格或 64 个材质的上限。请合并部件或材质后重新导出");
    if (code == QLatin1String("node_budget_exceeded"))
        return QStringLiteral("模型超过 1024 个节点的上限。请合并部件后重新导出");
    if (code == QLatin1String("dynamic_scene_unsupported"))
        return QStringLiteral("只支持静态模型。请移除动画、灯光、相机和骨骼后重新导出");
    if (code == QLatin1String("mesh_unsupported"))
        return QStringLiteral("模型含有不受支持的网格（非三角面、蒙皮、变形或空网格）。请转换为静态三角网格后重新导出");
    if (code == QLatin1String("fbx_units_invalid"))
        return QStringLiteral("模型文件的单位设置无效。请在导出时使用有效的系统单位");
    if (code == QLatin1String("scene_incomplete") || code == QLatin1String("scene_has_no_reachable_mesh"))
        return noStaticMesh();
    if (code == QLatin1String("memory_budget_exceeded"))
        return QStringLiteral("模型过于复杂，转换所需内存超过上限。请简化模型后重试");
    // A damaged component fails again on each attempt, so this sentence asks for a repair and
    // offers no retry.
    if (code == QLatin1String("helper_location_unavailable") || code == QLatin1String("assimp_integrity_failed")
        || code == QLatin1String("assimp_load_failed"))
        return QStringLiteral("模型转换组件已损坏。请修复或重新安装启动器");
    if (code == QLatin1String("glb2_export_failed") || code == QLatin1String("glb2_output_invalid")
        || code == QLatin1String("output_write_failed") || code == QLatin1String("input_handle_invalid")
        || code == QLatin1String("property_store_failed"))
        return conversionFailed();
    // An unknown code gives the same empty result as a log without a refusal; a new converter code
    // needs its own branch above to be explained to the user.
    return {};
}
