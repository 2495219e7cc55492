/*
 * Holds the fixed list of provincial units and their cities, and turns client text into a place
 * from that list and back. composeCityValue writes the one string that a client stores;
 * clientProvinceCity reads it again, first cutting it apart in splitCityValue, then settling the
 * pair in resolveProvinceCity. Both steps rest on findCityInProvince and findProvinceOfCity, which
 * compare through cityMatches and hand back the table's spelling rather than the caller's.
 * Province names are compared exactly, city names with some leeway. The only shared state is
 * constant data built on first use, so the functions can be called in any order.
 */
#include "app/crm/clients/forms/province_city_table.h"

#include "app/crm/clients/forms/text_patterns.h"

namespace corvana {

namespace {

// Drops 市 from copies of both names, since QString::remove edits in place, so 苏州 meets 苏州市 on the
// common form 苏州. No other suffix is dropped: 新竹市 and 新竹县 are both in the table, and losing 县 as
// well would make them one name. So 新竹 finds 新竹市, while 延边 does not find 延边朝鲜族自治州. An empty text,
// or 市 alone, matches nothing, because no entry is empty once its 市 is gone.
bool cityMatches(const QString &entry, const QString &city)
{
    if (entry == city)
        return true;
    const QChar shi(u'市');
    return QString(entry).remove(shi) == QString(city).remove(shi);
}

// Folds no value, empty text and white space alone into nullopt, so that resolveProvinceCity has
// one case to test. Other text comes back trimmed, which the exact province comparison and the
// city match both need.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = trimWhiteSpace(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Stored client text carries these spellings: after a province is renamed here,
// splitCityValue no longer recognises text saved under the old name. A new city that equals an
// earlier one once 市 is dropped would be shadowed by it in findProvinceOfCity, which stops at the
// first match.
const QList<ProvinceCities> &provinceCityTable()
{
    static const QList<ProvinceCities> table = {
        {QStringLiteral("北京市"),
         {QStringLiteral("北京市")}},
        {QStringLiteral("天津市"),
         {QStringLiteral("天津市")}},
        {QStringLiteral("河北省"),
         {QStringLiteral("石家庄市"), QStringLiteral("唐山市"), QStringLiteral("秦皇岛市"), QStringLiteral("邯郸市"),
          QStringLiteral("邢台市"), QStringLiteral("保定市"), QStringLiteral("张家口市"), QStringLiteral("承德市"),
          QStringLiteral("沧州市"), QStringLiteral("廊坊市"), QStringLiteral("衡水市")}},
        {QStringLiteral("山西省"),
         {QStringLiteral("太原市"), QStringLiteral("大同市"), QStringLiteral("阳泉市"), QStringLiteral("长治市"),
          QStringLiteral("晋城市"), QStringLiteral("朔州市"), QStringLiteral("晋中市"), QStringLiteral("运城市"),
          QStringLiteral("忻州市"), QStringLiteral("临汾市"), QStringLiteral("吕梁市")}},
        {QStringLiteral("内蒙古自治区"),
         {QStringLiteral("呼和浩特市"), QStringLiteral("包头市"), QStringLiteral("乌海市"), QStringLiteral("赤峰市"),
          QStringLiteral("通辽市"), QStringLiteral("鄂尔多斯市"), QStringLiteral("呼伦贝尔市"), QStringLiteral("巴彦淖尔市"),
          QStringLiteral("乌兰察布市"), QStringLiteral("兴安盟"), QStringLiteral("锡林郭勒盟"), QStringLiteral("阿拉善盟")}},
        {QStringLiteral("辽宁省"),
         {QStringLiteral("沈阳市"), QStringLiteral("大连市"), QStringLiteral("鞍山市"), QStringLiteral("抚顺市"),
          QStringLiteral("本溪市"), QStringLiteral("丹东市"), QStringLiteral("锦州市"), QStringLiteral("营口市"),
          QStringLiteral("阜新市"), QStringLiteral("辽阳市"), QStringLiteral("盘锦市"), QStringLiteral("铁岭市"),
          QStringLiteral("朝阳市"), QStringLiteral("葫芦岛市")}},
        {QStringLiteral("吉林省"),
         {QStringLiteral("长春市"), QStringLiteral("吉林市"), QStringLiteral("四平市"), QStringLiteral("辽源市"),
          QStringLiteral("通化市"), QStringLiteral("白山市"), QStringLiteral("松原市"), QStringLiteral("白城市"),
          QStringLiteral("延边朝鲜族自治州")}},
        {QStringLiteral("黑龙江省"),
         {QStringLiteral("哈尔滨市"), QStringLiteral("齐齐哈尔市"), QStringLiteral("鸡西市"), QStringLiteral("鹤岗市"),
          QStringLiteral("双鸭山市"), QStringLiteral("大庆市"), QStringLiteral("伊春市"), QStringLiteral("佳木斯市"),
          QStringLiteral("七台河市"), QStringLiteral("牡丹江市"), QStringLiteral("黑河市"), QStringLiteral("绥化市"),
          QStringLiteral("大兴安岭地区")}},
        {QStringLiteral("上海市"),
         {QStringLiteral("上海市")}},
        {QStringLiteral("江苏省"),
         {QStringLiteral("南京市"), QStringLiteral("无锡市"), QStringLiteral("徐州市"), QStringLiteral("常州市"),
          QStringLiteral("苏州市"), QStringLiteral("南通市"), QStringLiteral("连云港市"), QStringLiteral("淮安市"),
          QStringLiteral("盐城市"), QStringLiteral("扬州市"), QStringLiteral("镇江市"), QStringLiteral("泰州市"),
          QStringLiteral("宿迁市")}},
        {QStringLiteral("浙江省"),
         {QStringLiteral("杭州市"), QStringLiteral("宁波市"), QStringLiteral("温州市"), QStringLiteral("嘉兴市"),
          QStringLiteral("湖州市"), QStringLiteral("绍兴市"), QStringLiteral("金华市"), QStringLiteral("衢州市"),
          QStringLiteral("舟山市"), QStringLiteral("台州市"), QStringLiteral("丽水市")}},
        {QStringLiteral("安徽省"),
         {QStringLiteral("合肥市"), QStringLiteral("芜湖市"), QStringLiteral("蚌埠市"), QStringLiteral("淮南市"),
          QStringLiteral("马鞍山市"), QStringLiteral("淮北市"), QStringLiteral("铜陵市"), QStringLiteral("安庆市"),
          QStringLiteral("黄山市"), QStringLiteral("滁州市"), QStringLiteral("阜阳市"), QStringLiteral("宿州市"),
          QStringLiteral("六安市"), QStringLiteral("亳州市"), QStringLiteral("池州市"), QStringLiteral("宣城市")}},
        {QStringLiteral("福建省"),
         {QStringLiteral("福州市"), QStringLiteral("厦门市"), QStringLiteral("莆田市"), QStringLiteral("三明市"),
          QStringLiteral("泉州市"), QStringLiteral("漳州市"), QStringLiteral("南平市"), QStringLiteral("龙岩市"),
          QStringLiteral("宁德市")}},
        {QStringLiteral("江西省"),
         {QStringLiteral("南昌市"), QStringLiteral("景德镇市"), QStringLiteral("萍乡市"), QStringLiteral("九江市"),
          QStringLiteral("新余市"), QStringLiteral("鹰潭市"), QStringLiteral("赣州市"), QStringLiteral("吉安市"),
          QStringLiteral("宜春市"), QStringLiteral("抚州市"), QStringLiteral("上饶市")}},
        {QStringLiteral("山东省"),
         {QStringLiteral("济南市"), QStringLiteral("青岛市"), QStringLiteral("淄博市"), QStringLiteral("枣庄市"),
          QStringLiteral("东营市"), QStringLiteral("烟台市"), QStringLiteral("潍坊市"), QStringLiteral("济宁市"),
          QStringLiteral("泰安市"), QStringLiteral("威海市"), QStringLiteral("日照市"), QStringLiteral("临沂市"),
          QStringLiteral("德州市"), QStringLiteral("聊城市"), QStringLiteral("滨州市"), QStringLiteral("菏泽市")}},
        {QStringLiteral("河南省"),
         {QStringLiteral("郑州市"), QStringLiteral("开封市"), QStringLiteral("洛阳市"), QStringLiteral("平顶山市"),
          QStringLiteral("安阳市"), QStringLiteral("鹤壁市"), QStringLiteral("新乡市"), QStringLiteral("焦作市"),
          QStringLiteral("濮阳市"), QStringLiteral("许昌市"), QStringLiteral("漯河市"), QStringLiteral("三门峡市"),
          QStringLiteral("南阳市"), QStringLiteral("商丘市"), QStringLiteral("信阳市"), QStringLiteral("周口市"),
          QStringLiteral("驻马店市"), QStringLiteral("济源市")}},
        {QStringLiteral("湖北省"),
         {QStringLiteral("武汉市"), QStringLiteral("黄石市"), QStringLiteral("十堰市"), QStringLiteral("宜昌市"),
          QStringLiteral("襄阳市"), QStringLiteral("鄂州市"), QStringLiteral("荆门市"), QStringLiteral("孝感市"),
          QStringLiteral("荆州市"), QStringLiteral("黄冈市"), QStringLiteral("咸宁市"), QStringLiteral("随州市"),
          QStringLiteral("恩施土家族苗族自治州"), QStringLiteral("仙桃市"), QStringLiteral("潜江市"), QStringLiteral("天门市"),
          QStringLiteral("神农架林区")}},
        {QStringLiteral("湖南省"),
         {QStringLiteral("长沙市"), QStringLiteral("株洲市"), QStringLiteral("湘潭市"), QStringLiteral("衡阳市"),
          QStringLiteral("邵阳市"), QStringLiteral("岳阳市"), QStringLiteral("常德市"), QStringLiteral("张家界市"),
          QStringLiteral("益阳市"), QStringLiteral("郴州市"), QStringLiteral("永州市"), QStringLiteral("怀化市"),
          QStringLiteral("娄底市"), QStringLiteral("湘西土家族苗族自治州")}},
        {QStringLiteral("广东省"),
         {QStringLiteral("广州市"), QStringLiteral("韶关市"), QStringLiteral("深圳市"), QStringLiteral("珠海市"),
          QStringLiteral("汕头市"), QStringLiteral("佛山市"), QStringLiteral("江门市"), QStringLiteral("湛江市"),
          QStringLiteral("茂名市"), QStringLiteral("肇庆市"), QStringLiteral("惠州市"), QStringLiteral("梅州市"),
          QStringLiteral("汕尾市"), QStringLiteral("河源市"), QStringLiteral("阳江市"), QStringLiteral("清远市"),
          QStringLiteral("东莞市"), QStringLiteral("中山市"), QStringLiteral("潮州市"), QStringLiteral("揭阳市"),
          QStringLiteral("云浮市")}},
        {QStringLiteral("广西壮族自治区"),
         {QStringLiteral("南宁市"), QStringLiteral("柳州市"), QStringLiteral("桂林市"), QStringLiteral("梧州市"),
          QStringLiteral("北海市"), QStringLiteral("防城港市"), QStringLiteral("钦州市"), QStringLiteral("贵港市"),
          QStringLiteral("玉林市"), QStringLiteral("百色市"), QStringLiteral("贺州市"), QStringLiteral("河池市"),
          QStringLiteral("来宾市"), QStringLiteral("崇左市")}},
        {QStringLiteral("海南省"),
         {QStringLiteral("海口市"), QStringLiteral("三亚市"), QStringLiteral("三沙市"), QStringLiteral("儋州市"),
          QStringLiteral("五指山市"), QStringLiteral("琼海市"), QStringLiteral("文昌市"), QStringLiteral("万宁市"),
          QStringLiteral("东方市"), QStringLiteral("定安县"), QStringLiteral("屯昌县"), QStringLiteral("澄迈县"),
          QStringLiteral("临高县"), QStringLiteral("白沙黎族自治县"), QStringLiteral("昌江黎族自治县"),
          QStringLiteral("乐东黎族自治县"), QStringLiteral("陵水黎族自治县"), QStringLiteral("保亭黎族苗族自治县"),
          QStringLiteral("琼中黎族苗族自治县")}},
        {QStringLiteral("重庆市"),
         {QStringLiteral("重庆市")}},
        {QStringLiteral("四川省"),
         {QStringLiteral("成都市"), QStringLiteral("自贡市"), QStringLiteral("攀枝花市"), QStringLiteral("泸州市"),
          QStringLiteral("德阳市"), QStringLiteral("绵阳市"), QStringLiteral("广元市"), QStringLiteral("遂宁市"),
          QStringLiteral("内江市"), QStringLiteral("乐山市"), QStringLiteral("南充市"), QStringLiteral("眉山市"),
          QStringLiteral("宜宾市"), QStringLiteral("广安市"), QStringLiteral("达州市"), QStringLiteral("雅安市"),
          QStringLiteral("巴中市"), QStringLiteral("资阳市"), QStringLiteral("阿坝藏族羌族自治州"),
          QStringLiteral("甘孜藏族自治州"), QStringLiteral("凉山彝族自治州")}},
        {QStringLiteral("贵州省"),
         {QStringLiteral("贵阳市"), QStringLiteral("六盘水市"), QStringLiteral("遵义市"), QStringLiteral("安顺市"),
          QStringLiteral("毕节市"), QStringLiteral("铜仁市"), QStringLiteral("黔西南布依族苗族自治州"),
          QStringLiteral("黔东南苗族侗族自治州"), QStringLiteral("黔南布依族苗族自治州")}},
        {QStringLiteral("云南省"),
         {QStringLiteral("昆明市"), QStringLiteral("曲靖市"), QStringLiteral("玉溪市"), QStringLiteral("保山市"),
          QStringLiteral("昭通市"), QStringLiteral("丽江市"), QStringLiteral("普洱市"), QStringLiteral("临沧市"),
          QStringLiteral("楚雄彝族自治州"), QStringLiteral("红河哈尼族彝族自治州"), QStringLiteral("文山壮族苗族自治州"),
          QStringLiteral("西双版纳傣族自治州"), QStringLiteral("大理白族自治州"), QStringLiteral("德宏傣族景颇族自治州"),
          QStringLiteral("怒江傈僳族自治州"), QStringLiteral("迪庆藏族自治州")}},
        {QStringLiteral("西藏自治区"),
         {QStringLiteral("拉萨市"), QStringLiteral("日喀则市"), QStringLiteral("昌都市"), QStringLiteral("林芝市"),
          QStringLiteral("山南市"), QStringLiteral("那曲市"), QStringLiteral("阿里地区")}},
        {QStringLiteral("陕西省"),
         {QStringLiteral("西安市"), QStringLiteral("铜川市"), QStringLiteral("宝鸡市"), QStringLiteral("咸阳市"),
          QStringLiteral("渭南市"), QStringLiteral("延安市"), QStringLiteral("汉中市"), QStringLiteral("榆林市"),
          QStringLiteral("安康市"), QStringLiteral("商洛市")}},
        {QStringLiteral("甘肃省"),
         {QStringLiteral("兰州市"), QStringLiteral("嘉峪关市"), QStringLiteral("金昌市"), QStringLiteral("白银市"),
          QStringLiteral("天水市"), QStringLiteral("武威市"), QStringLiteral("张掖市"), QStringLiteral("平凉市"),
          QStringLiteral("酒泉市"), QStringLiteral("庆阳市"), QStringLiteral("定西市"), QStringLiteral("陇南市"),
          QStringLiteral("临夏回族自治州"), QStringLiteral("甘南藏族自治州")}},
        {QStringLiteral("青海省"),
         {QStringLiteral("西宁市"), QStringLiteral("海东市"), QStringLiteral("海北藏族自治州"), QStringLiteral("黄南藏族自治州"),
          QStringLiteral("海南藏族自治州"), QStringLiteral("果洛藏族自治州"), QStringLiteral("玉树藏族自治州"),
          QStringLiteral("海西蒙古族藏族自治州")}},
        {QStringLiteral("宁夏回族自治区"),
         {QStringLiteral("银川市"), QStringLiteral("石嘴山市"), QStringLiteral("吴忠市"), QStringLiteral("固原市"),
          QStringLiteral("中卫市")}},
        {QStringLiteral("新疆维吾尔自治区"),
         {QStringLiteral("乌鲁木齐市"), QStringLiteral("克拉玛依市"), QStringLiteral("吐鲁番市"), QStringLiteral("哈密市"),
          QStringLiteral("昌吉回族自治州"), QStringLiteral("博尔塔拉蒙古自治州"), QStringLiteral("巴音郭楞蒙古自治州"),
          QStringLiteral("阿克苏地区"), QStringLiteral("克孜勒苏柯尔克孜自治州"), QStringLiteral("喀什地区"),
          QStringLiteral("和田地区"), QStringLiteral("伊犁哈萨克自治州"), QStringLiteral("塔城地区"),
          QStringLiteral("阿勒泰地区"), QStringLiteral("石河子市"), QStringLiteral("阿拉尔市"), QStringLiteral("图木舒克市"),
          QStringLiteral("五家渠市"), QStringLiteral("北屯市"), QStringLiteral("铁门关市"), QStringLiteral("双河市"),
          QStringLiteral("可克达拉市"), QStringLiteral("昆玉市"), QStringLiteral("胡杨河市"), QStringLiteral("新星市")}},
        {QStringLiteral("香港特别行政区"),
         {QStringLiteral("香港")}},
        {QStringLiteral("澳门特别行政区"),
         {QStringLiteral("澳门")}},
        {QStringLiteral("台湾省"),
         {QStringLiteral("台北市"), QStringLiteral("新北市"), QStringLiteral("桃园市"), QStringLiteral("台中市"),
          QStringLiteral("台南市"), QStringLiteral("高雄市"), QStringLiteral("基隆市"), QStringLiteral("新竹市"),
          QStringLiteral("嘉义市"), QStringLiteral("新竹县"), QStringLiteral("苗栗县"), QStringLiteral("彰化县"),
          QStringLiteral("南投县"), QStringLiteral("云林县"), QStringLiteral("嘉义县"), QStringLiteral("屏东县"),
          QStringLiteral("宜兰县"), QStringLiteral("花莲县"), QStringLiteral("台东县"), QStringLiteral("澎湖县"),
          QStringLiteral("金门县"), QStringLiteral("连江县")}},
    };
    return table;
}

// Compares without trimming or shortening: 江苏省 is in the table, 江苏 is not. Callers holding free
// text trim it first.
bool isTableProvince(const QString &province)
{
    for (const auto &entry : provinceCityTable())
        if (entry.province == province)
            return true;
    return false;
}

// The name must match exactly, so 江苏 gives the same empty list as nullopt. The result is a
// separate QStringList value; changing it leaves the table as it was.
QStringList citiesOfProvince(const std::optional<QString> &province)
{
    if (province)
        for (const auto &entry : provinceCityTable())
            if (entry.province == *province)
                return entry.cities;
    return {};
}

// Inverse of splitCityValue for table names. 江苏省 with 苏州市 gives "江苏省 苏州市", while 北京市 with 北京市
// gives just "北京市", because the pair would only say the same name twice. The province can be left
// out there without loss, since findProvinceOfCity leads from the city back to it.
QString composeCityValue(const std::optional<QString> &province, const QString &city)
{
    // Compared exactly with the province passed in, so these four must keep the spelling used in
    // the table.
    static const QStringList municipalities = {QStringLiteral("北京市"), QStringLiteral("天津市"),
                                               QStringLiteral("上海市"), QStringLiteral("重庆市")};
    if (!province || province->isEmpty() || municipalities.contains(*province))
        return city;
    // No name in the table contains a space, so the one written here is the only one in the text
    // and splitCityValue cuts at the right place.
    return *province + QLatin1Char(' ') + city;
}

// Tries each separator in turn and accepts a cut only when the part before it is a table province.
// Failing that, the whole text is looked up as a city. Nothing is rejected here: a city that the
// table does not know comes back as given, and resolveProvinceCity decides what becomes of it.
PlacedCity splitCityValue(const QString &stored)
{
    for (const QChar separator : {QChar(u' '), QChar(u'·'), QChar(u'-'), QChar(u'/')}) {
        if (!stored.contains(separator))
            continue;
        const QStringList parts = stored.split(separator);
        const QString province = trimWhiteSpace(parts.at(0));
        // Moving on, instead of giving up, lets a later separator succeed. In " 江苏省-苏州市" the space
        // cuts off an empty first part, which is no province; the hyphen then gives " 江苏省", which
        // trims to a table name, and the result is 江苏省 with 苏州市.
        if (!isTableProvince(province))
            continue;
        // Index 1 exists because the text contains the separator, so the split yields at least two
        // parts.
        const QString city = trimWhiteSpace(parts.at(1));
        // The search stays within the named province, so "江苏省·苏州" gives 苏州市. A city from elsewhere
        // is passed on unchanged: "江苏省 杭州市" comes out as 江苏省 with 杭州市, and resolveProvinceCity
        // later moves it to 浙江省.
        return {province, findCityInProvince(province, city).value_or(city)};
    }
    // Handles the form without a province, such as the "北京市" that composeCityValue writes for a
    // municipality, or a bare 苏州, which becomes 江苏省 with 苏州市.
    if (const auto placed = findProvinceOfCity(stored))
        return *placed;
    // Unrecognised text becomes the city with an empty province. "江苏 苏州" ends up here: 江苏 without
    // 省 is no table province, and the whole text is no city.
    return {QString(), stored};
}

// Splitting alone is not enough, as it may return a city outside its province or one that the
// table lacks; the second step corrects or drops it. "江苏省 杭州" therefore gives 浙江省 with 杭州市. When
// the text names a table province but an unknown city, the province is kept and the city is none.
ProvinceCity clientProvinceCity(const std::optional<QString> &storedCity)
{
    // Text of white space alone passes this test but ends the same way: splitCityValue returns it
    // as the city, and nonEmpty then reduces it to none.
    if (!storedCity || storedCity->isEmpty())
        return {};
    const PlacedCity split = splitCityValue(*storedCity);
    // PlacedCity marks a missing half by empty text, ProvinceCity by nullopt; this translates
    // between the two.
    auto orNone = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    return resolveProvinceCity(orNone(split.province), orNone(split.city));
}

// Whenever the result has a city, both halves are table spellings and belong together. Without a
// city, the province is the caller's trimmed text and need not be in the table. Feeding a result
// back in returns it unchanged, so repeated normalising settles after one pass.
ProvinceCity resolveProvinceCity(const std::optional<QString> &province, const std::optional<QString> &city)
{
    // Trimming comes before any lookup, because neither the province comparison nor cityMatches
    // ignores surrounding spaces.
    const auto givenProvince = nonEmpty(province);
    const auto givenCity = nonEmpty(city);
    // A province chosen without a city yet is a valid state, so it is kept.
    if (!givenCity)
        return {givenProvince, std::nullopt};
    // The given province is asked first; only when it is unknown or does not hold the city does
    // the search widen to the whole table.
    if (givenProvince && isTableProvince(*givenProvince))
        if (const auto found = findCityInProvince(*givenProvince, *givenCity))
            return {givenProvince, found};
    // The city wins over a province that does not hold it.
    if (const auto placed = findProvinceOfCity(*givenCity))
        return {placed->province, placed->city};
    // The city is in no province, so it is dropped while the province stays: 江苏省 with an unknown
    // city becomes 江苏省 with none.
    return {givenProvince, std::nullopt};
}

// Returns the table's entry, not the argument, so 苏州 comes back as 苏州市. An unknown province gives
// an empty list to walk and hence nullopt.
std::optional<QString> findCityInProvince(const QString &province, const QString &city)
{
    for (const QString &entry : citiesOfProvince(province))
        if (cityMatches(entry, city))
            return entry;
    return std::nullopt;
}

// Stops at the first match in table order, which is unambiguous only while city entries stay
// distinct without 市. 吉林 gives 吉林省 with 吉林市, by way of the city; 江苏 gives nullopt, since province
// names are not searched.
std::optional<PlacedCity> findProvinceOfCity(const QString &city)
{
    for (const auto &entry : provinceCityTable())
        for (const QString &candidate : entry.cities)
            if (cityMatches(candidate, city))
                return PlacedCity{entry.province, candidate};
    return std::nullopt;
}

} // namespace corvana
