#!/usr/bin/env bash
# Every file and folder a document names exists. A name is a `quoted` word
# that ends in a source file's extension or in a slash; it may be written from
# the repository's root, from src/, from the Linux platform's folder, or be a
# bare file name (then some file of that name exists). The system's folders
# and the build tree's are not looked for. Usage: paths.sh ROOT DOC...
set -euo pipefail
root=$1
shift
bases=("" src/ src/platform/linux/ src/platform/ tests/ tools/)
missing=0
for doc in "$@"; do
    while IFS= read -r name; do
        # Placeholders, the system's own folders and the build tree's.
        case $name in
            *'<'* | *'*'* | *' '* | /* | '~'* | .* | build/*) continue ;;
        esac
        found=no
        for base in "${bases[@]}"; do
            if [ -e "$root/$base$name" ]; then
                found=yes
                break
            fi
        done
        if [ $found = no ] && [[ $name != */* ]] &&
            [ -n "$(find "$root/src" "$root/tests" "$root/tools" "$root/scripts" "$root/cmake" "$root/packaging" \
                "$root/demo" -name "$name" -print -quit)" ]; then
            found=yes
        fi
        if [ $found = no ]; then
            echo "$doc names $name, which does not exist"
            missing=1
        fi
    done < <(grep -oE '`[^`]+`' "$doc" | tr -d '`' |
        grep -E '(\.(cpp|h|in|cmake|sh|txt|nsi|json|md|rc|supp|ico|manifest)|/)$' | sort -u)
done
exit $missing
