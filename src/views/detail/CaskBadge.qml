import QtQuick
import QtQuick.Controls
import Zendry

// A badge of a cask row, optionally led by a symbol, with its help text as tooltip.
Badge {
    id: badge
    property string symbol: ""
    property string help: ""

    leftPadding: symbol.length > 0 ? 6 + 12 + 4 : 6
    Accessible.name: text
    Accessible.description: help
    ToolTip.visible: hover.hovered && help.length > 0
    ToolTip.delay: 600
    ToolTip.text: help

    HoverHandler { id: hover }
    Symbol {
        visible: badge.symbol.length > 0
        name: badge.symbol
        size: 12
        width: 12
        height: 12
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
        font.weight: Font.Medium
    }
}
