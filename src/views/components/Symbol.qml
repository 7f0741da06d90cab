import QtQuick
import QtQuick.Controls

// One symbol of the symbol table, drawn as a glyph of the symbol font. A help text shows as its
// tooltip and names it for accessibility.
Text {
    id: symbol
    property string name
    property real size: 13
    property string help: ""

    text: symbols.glyph(name)
    font.family: symbols.fontFamily
    font.pixelSize: size
    color: themeController.windowText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering

    Accessible.role: Accessible.Graphic
    Accessible.name: help.length > 0 ? help : name

    // The tooltip is made on the first hover only: lists hold many symbols.
    HoverHandler {
        enabled: symbol.help.length > 0
        onHoveredChanged: {
            symbol.ToolTip.delay = 600
            symbol.ToolTip.text = symbol.help
            symbol.ToolTip.visible = hovered
        }
    }
}
