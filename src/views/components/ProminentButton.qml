import QtQuick
import Zendry

// An action button in its prominent form: white text on a solid fill of its tint.
ActionButton {
    prominent: true
}
