export default function GalleryView() {
  return <div className="gallery">gallery</div>;
}
