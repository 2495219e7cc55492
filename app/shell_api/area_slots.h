#pragma once

#include <array>
#include <cstddef>
#include <functional>

namespace corvana {

// What an area asks of another one it may not include: one above it in the
// layers, or one still to come. The asking area declares the slot's signature
// next to its call (a specialisation of AreaSlotSignature); the answering
// area's module sets the slot (ShellRegistry::setSlot). A slot asked for while
// unset logs one line, the first time only, and the asking area goes without
// it: nothing, or its own stand-in.
enum class AreaSlot {
    // deals → notification centre: the in-app notice of a finished win/loss review
    salesSummaryNotice,
    // deals → contracts: the contract creation dialog after a won deal
    contractCreation,
    // client page → contracts: one client's contracts, and the block showing them
    clientContracts,
    clientContractsBlock,
    // client records → follow-ups: attachment folders of follow-ups that are gone
    orphanAttachmentCleanup,
    // client records → on-device retrieval: the vectors of deleted records
    recordVectorRemoval,
    // client list → client page, company dialog, maintenance and import
    clientOpen,
    clientOpenById,
    companyDialog,
    clientDelete,
    clientsDeleteSelected,
    clientColumnSettings,
    clientImport,
    clientExport,
    clientMerge,
    clientRecycleBin,
    // client hub → the areas of its other tabs
    hubPendingTab,
    hubContractsTab,
    hubQuotationsTab,
    hubProductsTab,
    hubFunnelTab,
    // client page → quotations: one client's quotation list
    clientQuotations,
    // pending count → screenshot intake: the local data mode's count
    localPendingCount,
    // screenshot intake → shell: the application window and the tray menu,
    // also on the login screen
    appWindowRaise,
    trayRefresh,
    // screenshot intake → notification centre: archive and AI summary notices
    pendingNotice,
    // settings → updater, profile and backup
    manualUpdateCheck,
    profileEditor,
    backupPanel,
    // first-start import → on-device retrieval: the index run that ends it
    ragIndexRebuild,
};
inline constexpr int areaSlotCount = 30;

struct AreaSlotInfo
{
    AreaSlot slot;
    const char16_t *name; // logged while unset
};

inline constexpr std::array<AreaSlotInfo, areaSlotCount> areaSlotTable{{
    {AreaSlot::salesSummaryNotice, u"销售总结通知"},
    {AreaSlot::contractCreation, u"合同创建"},
    {AreaSlot::clientContracts, u"客户合同"},
    {AreaSlot::clientContractsBlock, u"客户合同区块"},
    {AreaSlot::orphanAttachmentCleanup, u"孤儿附件清理"},
    {AreaSlot::recordVectorRemoval, u"删除记录向量"},
    {AreaSlot::clientOpen, u"客户列表·打开客户"},
    {AreaSlot::clientOpenById, u"客户列表·按 id 打开客户"},
    {AreaSlot::companyDialog, u"客户列表·客户表单"},
    {AreaSlot::clientDelete, u"客户列表·删除客户"},
    {AreaSlot::clientsDeleteSelected, u"客户列表·批量删除"},
    {AreaSlot::clientColumnSettings, u"客户列表·自定义列显示"},
    {AreaSlot::clientImport, u"客户列表·导入客户"},
    {AreaSlot::clientExport, u"客户列表·导出客户"},
    {AreaSlot::clientMerge, u"客户列表·合并客户"},
    {AreaSlot::clientRecycleBin, u"客户列表·客户回收站"},
    {AreaSlot::hubPendingTab, u"客户中心·待处理"},
    {AreaSlot::hubContractsTab, u"客户中心·合同"},
    {AreaSlot::hubQuotationsTab, u"客户中心·报价"},
    {AreaSlot::hubProductsTab, u"客户中心·产品库"},
    {AreaSlot::hubFunnelTab, u"客户中心·销售漏斗"},
    {AreaSlot::clientQuotations, u"客户报价单"},
    {AreaSlot::localPendingCount, u"本地待确认数量"},
    {AreaSlot::appWindowRaise, u"显示主窗口"},
    {AreaSlot::trayRefresh, u"刷新托盘菜单"},
    {AreaSlot::pendingNotice, u"待处理通知"},
    {AreaSlot::manualUpdateCheck, u"手动检查更新"},
    {AreaSlot::profileEditor, u"我的画像"},
    {AreaSlot::backupPanel, u"本地数据备份"},
    {AreaSlot::ragIndexRebuild, u"RAG 索引重建"},
}};

[[nodiscard]] constexpr std::size_t areaSlotIndex(AreaSlot slot)
{
    return static_cast<std::size_t>(slot);
}

// `using type = R(Args...);` in the asking area's header.
template <AreaSlot slot>
struct AreaSlotSignature;

template <AreaSlot slot>
using AreaSlotFunction = std::function<typename AreaSlotSignature<slot>::type>;

} // namespace corvana
