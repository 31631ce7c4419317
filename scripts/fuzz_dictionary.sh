# Sourced by the fuzz scripts: the dictionary of each target's formats, as a name in fuzz/dict/.
dictionary() {
  case "$1" in
    header_v1) echo records ;;
    template) echo template ;;
    setters | service) echo texts ;;
    *) echo envelope ;;
  esac
}
