import QtQuick
import QtQuick.Controls

// A switch that shows a stored value and reports the user's flips without keeping them: the
// value it shows always comes back from the store, whoever changed it.
Switch {
    id: settingSwitch
    property bool value
    property string label
    signal switched(bool on)

    checked: value
    scale: 0.85
    opacity: enabled ? 1 : 0.5
    Accessible.name: label
    onToggled: {
        const on = checked
        checked = Qt.binding(() => settingSwitch.value)
        switched(on)
    }
}
