/*
 * Holds the fixed industry classification and translates between stored industry text and its
 * category and subcategory. The table drives the lookups: industrySubcategories goes from a
 * category to its children, and splitIndustry searches the other way for a bare subcategory.
 * formatIndustry builds its display text on splitIndustry, so both read a stored value alike.
 */
#include "app/crm/clients/forms/industry_table.h"

namespace corvana {

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. New names must stay unique, because the lookups stop at the first match, and must not
// contain "-", because splitIndustry would cut them there.
const QList<IndustryCategory> &industryTable()
{
    static const QList<IndustryCategory> table = {
        {QStringLiteral("信息科技"),
         {QStringLiteral("大数据"), QStringLiteral("O2O"), QStringLiteral("软件"), QStringLiteral("信息安全"),
          QStringLiteral("物联网"), QStringLiteral("云服务"), QStringLiteral("人工智能"), QStringLiteral("VRAR"),
          QStringLiteral("共享经济"), QStringLiteral("3D技术"), QStringLiteral("无人驾驶"), QStringLiteral("区块链"),
          QStringLiteral("通信技术"), QStringLiteral("互联网+"), QStringLiteral("量子技术"), QStringLiteral("北斗导航"),
          QStringLiteral("无线充电"), QStringLiteral("液冷技术"), QStringLiteral("数字经济")}},
        {QStringLiteral("大消费"),
         {QStringLiteral("旅游"), QStringLiteral("电商"), QStringLiteral("教育"), QStringLiteral("母婴"),
          QStringLiteral("物流"), QStringLiteral("快递"), QStringLiteral("连锁"), QStringLiteral("家居"),
          QStringLiteral("时尚"), QStringLiteral("零售"), QStringLiteral("生鲜"), QStringLiteral("饮料"),
          QStringLiteral("宠物经济"), QStringLiteral("出行"), QStringLiteral("食品"), QStringLiteral("餐饮"),
          QStringLiteral("酒类"), QStringLiteral("人力资源"), QStringLiteral("烟草"), QStringLiteral("玩具"),
          QStringLiteral("休闲娱乐"), QStringLiteral("银发经济")}},
        {QStringLiteral("大健康"),
         {QStringLiteral("医药"), QStringLiteral("医疗器械"), QStringLiteral("基因技术"), QStringLiteral("医疗服务"),
          QStringLiteral("疫苗"), QStringLiteral("血制品"), QStringLiteral("药店"), QStringLiteral("医疗美容"),
          QStringLiteral("医药外包"), QStringLiteral("合成生物")}},
        {QStringLiteral("传统娱乐"),
         {QStringLiteral("直播"), QStringLiteral("体育"), QStringLiteral("影视"), QStringLiteral("游戏"),
          QStringLiteral("音乐"), QStringLiteral("广告"), QStringLiteral("动漫"), QStringLiteral("视频"),
          QStringLiteral("社交"), QStringLiteral("音频"), QStringLiteral("电竞"), QStringLiteral("博彩"),
          QStringLiteral("阅读"), QStringLiteral("内容产业"), QStringLiteral("网红经济"), QStringLiteral("知识产权"),
          QStringLiteral("广播电视")}},
        {QStringLiteral("先进制造"),
         {QStringLiteral("半导体"), QStringLiteral("汽车"), QStringLiteral("新材料"), QStringLiteral("机器人"),
          QStringLiteral("LED"), QStringLiteral("智能制造"), QStringLiteral("航空航天"), QStringLiteral("手机"),
          QStringLiteral("激光"), QStringLiteral("工业控制"), QStringLiteral("军工"), QStringLiteral("轨道交通"),
          QStringLiteral("装备机械"), QStringLiteral("光电技术"), QStringLiteral("电子元件"), QStringLiteral("智能硬件"),
          QStringLiteral("雷达"), QStringLiteral("电机电控"), QStringLiteral("五金机械"), QStringLiteral("仪器仪表"),
          QStringLiteral("低空经济"), QStringLiteral("洁净室"), QStringLiteral("两轮车")}},
        {QStringLiteral("节能环保"),
         {QStringLiteral("光伏"), QStringLiteral("大气"), QStringLiteral("风电"), QStringLiteral("储能"),
          QStringLiteral("垃圾"), QStringLiteral("核能"), QStringLiteral("危废处理"), QStringLiteral("再生资源"),
          QStringLiteral("环保服务"), QStringLiteral("电池"), QStringLiteral("新能源车"), QStringLiteral("氢能"),
          QStringLiteral("环境监测"), QStringLiteral("水务"), QStringLiteral("ESG")}},
        {QStringLiteral("金融地产"),
         {QStringLiteral("征信"), QStringLiteral("物流地产"), QStringLiteral("支付"), QStringLiteral("房地产"),
          QStringLiteral("银行"), QStringLiteral("保险"), QStringLiteral("券商投行"), QStringLiteral("资产管理"),
          QStringLiteral("租赁"), QStringLiteral("物业管理"), QStringLiteral("金融科技")}},
        {QStringLiteral("传统行业"),
         {QStringLiteral("电力"), QStringLiteral("农业"), QStringLiteral("化工"), QStringLiteral("服装纺织"),
          QStringLiteral("建筑建材"), QStringLiteral("家电"), QStringLiteral("石油燃气"), QStringLiteral("有色金属"),
          QStringLiteral("钢铁"), QStringLiteral("纸业"), QStringLiteral("矿业"), QStringLiteral("交通运输"),
          QStringLiteral("生活服务"), QStringLiteral("检验检测"), QStringLiteral("企业服务"), QStringLiteral("煤炭"),
          QStringLiteral("展览展会"), QStringLiteral("安全应急"), QStringLiteral("包装印刷"), QStringLiteral("商业贸易")}},
    };
    return table;
}

// The name has to match exactly, including case.
QStringList industrySubcategories(const QString &category)
{
    for (const auto &entry : industryTable())
        if (entry.name == category)
            return entry.subcategories;
    return {};
}

// The checks run from the most to the least explicit form: a separator, then a known subcategory,
// then free text. "信息科技-软件" is split directly, while "银行" is found in the table and gives "金融地产"
// and "银行".
IndustryParts splitIndustry(const std::optional<QString> &value)
{
    // A missing value and an empty one both give two missing parts.
    if (!value || value->isEmpty())
        return {};
    if (value->contains(QLatin1Char('-'))) {
        // The separator was found, so split returns at least two parts and at(1) is in range. The
        // parts are not checked against the table and may be empty: "软件-" gives "软件" and a present
        // but empty subcategory.
        const QStringList parts = value->split(QLatin1Char('-'));
        return {parts.at(0), parts.at(1)};
    }
    for (const auto &entry : industryTable())
        if (entry.subcategories.contains(*value))
            return {entry.name, *value};
    // Unknown text is kept as the subcategory rather than dropped, so the picker can still show it
    // in its status line.
    return {std::nullopt, *value};
}

// "软件" becomes "信息科技 > 软件", although only the subcategory was stored.
QString formatIndustry(const std::optional<QString> &value)
{
    if (!value)
        return QStringLiteral("未设置");
    const IndustryParts parts = splitIndustry(value);
    if (parts.category && parts.subcategory)
        return *parts.category + QStringLiteral(" > ") + *parts.subcategory;
    // Reached when a part is missing: free text comes back unchanged, and an empty string stays
    // empty instead of turning into "未设置".
    return *value;
}

} // namespace corvana
