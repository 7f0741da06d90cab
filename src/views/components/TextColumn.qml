import QtQuick
import QtQuick.Layouts

// A column for lines that wrap: use it where a column of wrapped labels would sit inside another
// layout. A label that wraps anew when its width changes gets taller; Qt Quick 6.4 re-arranges a
// layout nested in another only when its own size changes, so the lines below kept their places
// and the taller label was drawn over them. This column lays its lines out by itself whenever one
// of them changes its height.
Item {
    default property alias content: column.data
    property alias spacing: column.spacing

    Layout.fillWidth: true
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: parent.width
    }
}
