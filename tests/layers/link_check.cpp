// Linked with one layer's library whole and only the layers below it: a call from the
// layer to one above leaves a symbol undefined and fails this link.
int main() {
  return 0;
}
