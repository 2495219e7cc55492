#!/usr/bin/env bash
# The layer check passes on a tree that keeps the order and fails, naming the
# include, on each planted fault.
set -uo pipefail
check="$1"
fixtures="$2"
failed=0

expect() { # expect TREE RC PATTERN
    local out rc
    out="$("$check" "$fixtures/$1" 2>&1)"
    rc=$?
    if [[ $rc -ne $2 ]] || ! grep -qF -- "$3" <<<"$out"; then
        echo "FAIL $1: rc=$rc (want $2), output:"
        echo "$out"
        failed=1
    else
        echo "PASS $1"
    fi
}

expect clean 0 ""
expect upward 1 "app/ui_kit/toast.cpp:2: includes app/data/sync/outbox.h (ui_kit may not include sync)"
expect shell_api 1 "app/shell_api/section_page.cpp:1: includes app/shell/main_window.h (shell_api may not include shell)"
expect feature_order 1 "includes app/crm/deals/deal_repository.h (crm/clients may not include crm/deals)"
expect sub_unit 1 "app/crm/deals/deal_panel.cpp:1: includes app/crm/clients/detail/client_page.h (crm/deals may not include crm/clients/detail)"
expect unknown_area 1 "app/gadgets/gadget.cpp: not in any layer"
exit $failed
